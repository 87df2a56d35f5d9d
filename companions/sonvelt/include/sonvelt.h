/*
 * Sonvelt: the audio codecs that Corvana speaks to cameras in, behind six plain calls. Corvana
 * loads it at run time (Sonvelt.dll on Windows, libSonvelt.so on Linux) from the host's folder.
 *
 * One handle is one codec in one format:
 *
 *   void* codec = SNV_Create(SNV_CODEC_ALAW, SNV_VERSION);
 *   SNV_Open(codec, 64000, 8000, 1, 16);
 *   SNV_Block block = {0};
 *   block.input = pcm;  block.inputLength = pcmBytes;
 *   if (SNV_Encode(codec, &block)) send(block.output, block.outputLength);
 *   SNV_Delete(codec);
 *
 * Codecs. The camera ids (RTSP) and the native ids (the native devices' talk) are:
 *
 *   id  codec                          output of SNV_Encode
 *   1   linear PCM: L16, or L8 with 8 bits per sample, network order, as RTP carries them
 *   33  G.711 A-law                    one byte a sample
 *   34  G.711 mu-law                   one byte a sample
 *   35  G.726, 16 to 40 kbit/s         code words packed from the low bits up, as RTP carries them
 *   36  MPEG-4 audio (AAC-LC)          an RTP payload in the AAC-hbr mode: a 16-bit AU-headers
 *                                      length, a 16-bit header (13-bit size, 3-bit index 0) for
 * each access unit, then the raw access units 17  G.711 A-law                    each behind a
 * 4-byte piece header: 00 01 n/2 00, where n is 18  G.711 mu-law                   the payload's
 * length (its low 8 bits); the output pointer 19  G.726 at 16 kbit/s             points at the
 * header, the length leaves it out
 *
 * Open's parameters are the bit rate, the sample rate in Hz, the channel count and the bits per
 * sample of the PCM (16: signed, little-endian; 8: unsigned). A sample rate below 1000 is taken in
 * kHz, so 8 and 16 mean 8,000 and 16,000 Hz. The bit rate chooses G.726's code-word size (16, 24,
 * 32 or 40 kbit/s; 32 for id 35 and 16 for id 19 otherwise) and AAC's rate (clamped to what the
 * encoder can give); the other codecs' rate follows from the format. G.726 is mono at 8 kHz.
 *
 * SNV_Encode takes any whole number of samples. A codec that codes in frames (AAC's 1,024 samples,
 * G.726's 8) keeps the rest for the next call; its result is 0 while no whole piece is ready.
 * SNV_Decode takes what SNV_Encode gave, with the same block (a native id's input starts with the
 * piece header, which its length leaves out) and gives PCM in the format of Open.
 *
 * The output stays the handle's and is valid until the next call on it. Results are 1 for success
 * and 0 otherwise; a handle is used by one thread at a time. No call writes to the standard streams
 * or changes anything of the process.
 */

#ifndef SONVELT_SONVELT_H
#define SONVELT_SONVELT_H

/* A C header, which C++ programs include too. */
/* NOLINTBEGIN(modernize-deprecated-headers, modernize-use-using) */
#include <stdint.h>

#if defined(SONVELT_BUILDING) && defined(_WIN32)
#define SNV_API __declspec(dllexport)
#elif defined(SONVELT_BUILDING)
#define SNV_API __attribute__((visibility("default")))
#else
#define SNV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The second argument of SNV_Create: the only version of these calls. */
#define SNV_VERSION 1

enum {
  SNV_CODEC_PCM = 1,
  SNV_CODEC_ALAW = 33,
  SNV_CODEC_ULAW = 34,
  SNV_CODEC_G726 = 35,
  SNV_CODEC_AAC = 36,
  SNV_CODEC_NATIVE_ALAW = 17,
  SNV_CODEC_NATIVE_ULAW = 18,
  SNV_CODEC_NATIVE_G726 = 19
};

/* The caller zeroes the output pair and fills the input pair; the call fills the output pair. */
typedef struct SNV_Block {
  uint8_t* output;
  uint32_t outputLength;
  const uint8_t* input;
  uint32_t inputLength;
} SNV_Block;

/* A closed codec of that id; null for an id it does not know or another version. */
SNV_API void* SNV_Create(uint32_t codec, uint32_t version);
SNV_API void SNV_Delete(void* handle);
/* Opens, or opens again, for the format; 0 when the codec refuses it. */
SNV_API int SNV_Open(void* handle, uint32_t bitRate, uint32_t sampleRate, uint32_t channels,
                     uint32_t bitsPerSample);
/* Forgets the format and what waits for a whole frame; the handle can be opened again. */
SNV_API int SNV_Close(void* handle);
SNV_API int SNV_Decode(void* handle, SNV_Block* block);
SNV_API int SNV_Encode(void* handle, SNV_Block* block);

typedef void* (*SNV_CreateFunction)(uint32_t codec, uint32_t version);
typedef void (*SNV_DeleteFunction)(void* handle);
typedef int (*SNV_OpenFunction)(void* handle, uint32_t bitRate, uint32_t sampleRate,
                                uint32_t channels, uint32_t bitsPerSample);
typedef int (*SNV_CloseFunction)(void* handle);
typedef int (*SNV_CodeFunction)(void* handle, SNV_Block* block);

#ifdef __cplusplus
}
#endif

/* NOLINTEND(modernize-deprecated-headers, modernize-use-using) */

#endif
