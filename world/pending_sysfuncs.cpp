// TEMPORARY: fallback definitions until the script binding defines these (weak, so the binding's
// own definitions win as soon as they are linked).
__attribute__((weak)) int Sysfunc_wakeup = -1;
__attribute__((weak)) int Sysfunc_splash = -1;
