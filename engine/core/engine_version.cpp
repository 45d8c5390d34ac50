// Placeholder translation unit so that the engine library exists before its
// first module lands; removed when the engine's core arrives.
int Engine_PlaceholderUnit = 0;
