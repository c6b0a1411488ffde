// TEMPORARY: fallback definition of the view position until the editor's modes define it (weak,
// so the editor's own definitions win as soon as they are linked).
__attribute__((weak)) int mapx = 0;
__attribute__((weak)) int mapy = 0;
