// Placeholder until the first builder lands.
int TestSupport_PlaceholderUnit = 0;
