/* The WebAssembly face of SpeexDSP's preprocessor for the speex noise filter: denoising on,
   its other features off, one state per channel, run in place on each render block. Samples
   are scaled to the 16-bit range for the preprocessor and back. States are made at set-up
   only; running allocates nothing. */
#include <speex/speex_preprocess.h>

#define MAX_CHANNELS 2
#define MAX_BLOCK 128

static SpeexPreprocessState *states[MAX_CHANNELS];
static float samples[MAX_CHANNELS][MAX_BLOCK];
static spx_int16_t pcm[MAX_BLOCK];
static int block;

#define JD_EXPORT(name) __attribute__((export_name(name)))

/* No echo canceller is ever attached (the platform cancels echo), so the preprocessor never
   asks for its residual; this keeps the canceller out of the module. */
void speex_echo_get_residual(void *echo, float *residual, int len) {
  (void)echo;
  for (int i = 0; i < len; ++i) residual[i] = 0.0f;
}

JD_EXPORT("destroy") void jd_speex_destroy(void) {
  for (int c = 0; c < MAX_CHANNELS; ++c) {
    if (states[c]) speex_preprocess_state_destroy(states[c]);
    states[c] = 0;
  }
}

/* 1 when every channel's state was made. */
JD_EXPORT("init") int jd_speex_init(int channels, int n, int rate) {
  jd_speex_destroy();
  if (channels < 1 || channels > MAX_CHANNELS || n < 1 || n > MAX_BLOCK || rate < 1) return 0;
  block = n;
  for (int c = 0; c < channels; ++c) {
    SpeexPreprocessState *st = speex_preprocess_state_init(n, rate);
    if (!st) {
      jd_speex_destroy();
      return 0;
    }
    int on = 1, off = 0;
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &off);
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    states[c] = st;
  }
  return 1;
}

JD_EXPORT("buffer") float *jd_speex_buffer(int c) { return samples[c & 1]; }

JD_EXPORT("process") void jd_speex_process(int c) {
  SpeexPreprocessState *st = states[c & 1];
  if (!st) return;
  float *s = samples[c & 1];
  for (int i = 0; i < block; ++i) {
    float v = s[i] * 32767.0f;
    v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
    pcm[i] = (spx_int16_t)(v < 0 ? v - 0.5f : v + 0.5f);
  }
  speex_preprocess_run(st, pcm);
  for (int i = 0; i < block; ++i) s[i] = pcm[i] / 32767.0f;
}
