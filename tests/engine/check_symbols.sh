#!/bin/sh
# Fails, naming the symbol, when the engine library calls the platform's
# allocator or any file, thread or time function, or decodes text through
# the C library (iconv, locales, multibyte conversions: the host decodes code
# pages). The engine's only ways out are the host table and its two clocks;
# zlib and libjpeg get the engine's own allocator.
lib="$1"
[ -f "$lib" ] || { echo "no engine library: $lib"; exit 1; }
forbidden='^(malloc|calloc|realloc|free|cfree|valloc|pvalloc|memalign|posix_memalign|aligned_alloc|strdup|strndup|wcsdup|_Zn[wa].*|_Zd[la].*|__cxa_allocate_exception|__cxa_throw|fopen|fopen64|fdopen|freopen|fclose|fread|fwrite|fgets|fgetc|getc|fputs|fputc|putc|puts|putchar|printf|fprintf|vprintf|vfprintf|perror|fflush|fseek|fseeko|fseeko64|ftell|ftello|rewind|tmpfile|open|open64|openat|creat|close|read|write|pread|pwrite|lseek|lseek64|stat|stat64|fstat|fstat64|lstat|__xstat|__xstat64|__fxstat|__fxstat64|unlink|remove|rename|mkdir|rmdir|opendir|readdir|readdir64|closedir|mmap|mmap64|munmap|dlopen|dlsym|pthread_.*|thrd_.*|mtx_.*|fork|clone|time|clock|clock_gettime|__clock_gettime64|gettimeofday|__gettimeofday64|localtime|localtime_r|gmtime|gmtime_r|mktime|strftime|sleep|usleep|nanosleep|getenv|system|exit|abort|iconv|iconv_open|iconv_close|libiconv.*|setlocale|newlocale|uselocale|duplocale|freelocale|localeconv|nl_langinfo|mblen|mbrlen|mbtowc|mbrtowc|mbstowcs|mbsrtowcs|mbsnrtowcs|wctomb|wcrtomb|wcstombs|wcsrtombs|wcsnrtombs|btowc|wctob|mbsinit|__mbrlen|__ctype_get_mb_cur_max)$'
bad=$(nm -u "$lib" | awk 'NF==2 && $1=="U" {print $2}' | sed 's/@.*//' | sort -u | grep -E "$forbidden")
if [ -n "$bad" ]; then
    for s in $bad; do
        echo "engine calls the platform directly: $s"
        nm -A -u "$lib" 2>/dev/null | grep -w "$s" | sed 's/^/    /'
    done
    exit 1
fi
echo "engine symbols clean: $(nm -u "$lib" | awk 'NF==2' | sort -u | wc -l) undefined symbols checked"
