// The WebAssembly face of SoundTouch for the voice effects' pitch shifter: one mono stream,
// pitch in semitones at an unchanged tempo, 128 samples in and 128 out per render block.
// Everything is allocated in init(): SoundTouch's buffers are grown there by a run of silence
// to the size they keep, so process() allocates nothing (alloc_count() lets tests check it).
#include <SoundTouch.h>
#include <stdlib.h>
#include <string.h>

#define JD_EXPORT(name) __attribute__((export_name(name)))

namespace {

constexpr int kBlock = 128;
// Output starts with this much buffered (right after one of SoundTouch's bursts, a sequence at
// a time), enough that no later block comes up short while the input and output rates are
// equal, and little enough that the voice leaves well within the effects' 80 ms cross-fade.
constexpr int kPrime = 1536;
// Enough to grow every buffer to its lasting size; set-up runs on the audio thread, so short.
constexpr int kWarmUpBlocks = 24;

soundtouch::SoundTouch* shifter = nullptr;
float input[kBlock];
float output[kBlock];
unsigned allocations = 0;
unsigned shortBlocks = 0;

}  // namespace

// C++ allocation on the C library's heap, counted.
void* operator new(size_t size) {
  ++allocations;
  void* p = malloc(size ? size : 1);
  if (!p) abort();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

extern "C" {

// Called only through a broken object; there is no C++ runtime to report it.
void __cxa_pure_virtual() { abort(); }

JD_EXPORT("destroy") void jd_pitch_destroy(void) {
  delete shifter;
  shifter = nullptr;
}

/* 1 when the shifter was made for this rate and shift. */
JD_EXPORT("init") int jd_pitch_init(int rate, float semitones) {
  jd_pitch_destroy();
  if (rate < 8000 || rate > 192000 || !(semitones >= -24.0f && semitones <= 24.0f)) return 0;
  shifter = new soundtouch::SoundTouch();
  shifter->setChannels(1);
  shifter->setSampleRate((unsigned)rate);
  shifter->setTempo(1.0);
  shifter->setPitchSemiTones(semitones);
  shifter->setSetting(SETTING_SEQUENCE_MS, 40);
  shifter->setSetting(SETTING_SEEKWINDOW_MS, 15);
  shifter->setSetting(SETTING_OVERLAP_MS, 8);
  memset(input, 0, sizeof input);
  // Silence through the whole chain sizes every buffer; then the stream starts primed.
  for (int b = 0; b < kWarmUpBlocks; ++b) {
    shifter->putSamples(input, kBlock);
    while (shifter->receiveSamples(output, kBlock) > 0) {
    }
  }
  while ((int)shifter->numSamples() < kPrime) shifter->putSamples(input, kBlock);
  shortBlocks = 0;
  return 1;
}

JD_EXPORT("input") float* jd_pitch_input(void) { return input; }
JD_EXPORT("output") float* jd_pitch_output(void) { return output; }

/* Shifts the n samples in input() into output(); a block the shifter cannot fill is padded
   with silence and counted. */
JD_EXPORT("process") void jd_pitch_process(int n) {
  if (n < 0) n = 0;
  if (n > kBlock) n = kBlock;
  if (!shifter) {
    memcpy(output, input, sizeof(float) * (size_t)n);
    return;
  }
  shifter->putSamples(input, (unsigned)n);
  unsigned got = shifter->receiveSamples(output, (unsigned)n);
  if ((int)got < n) {
    ++shortBlocks;
    memset(output + got, 0, sizeof(float) * (size_t)(n - (int)got));
  }
}

JD_EXPORT("alloc_count") unsigned jd_pitch_alloc_count(void) { return allocations; }
JD_EXPORT("short_blocks") unsigned jd_pitch_short_blocks(void) { return shortBlocks; }

}  // extern "C"
