// Sound layer. There is no sound library on this platform: S_Init reports that sound is
// unavailable, and S_Term may be called at any time (also when S_Init never ran).
#pragma once

int S_Init();   // 1 on success or when already running, 0 when sound is unavailable (always here)
void S_Term();  // stops sound if it runs; safe to call any time, any number of times
