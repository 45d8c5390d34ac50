/* The bridge's log: lines on standard output, each flushed at once so that
 * it reaches the console in order with the Java side's own output. */
#ifndef DRAVEL_LOG_H
#define DRAVEL_LOG_H

void DravelLog_Line(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
