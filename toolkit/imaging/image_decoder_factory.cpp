// SkImageDecoder::Factory: the graphics kit's decoder choice, defined here because the JPEG
// decoder it prefers is the toolkit's own. Registered factories come first, then this
// layer's JPEG decoder when the data starts with the bytes FF D8 FF, then whatever PNG
// decoder the kit offers; anything left goes to the kit's BMP decoder. The stream is
// rewound after every attempt. DecodeStream, the one-call decode, is defined here with it.
#include "toolkit/imaging/image_decoders.h"

SkImageDecoder *SkImageDecoder::Factory(SkStream *Stream) {
  if (Stream == nullptr) return nullptr;
  for (INT32 i = 0; i < CountFactories(); i++) {
    SkImageDecoder *Decoder = GetFactory(i)(Stream);
    Stream->rewind();
    if (Decoder != nullptr) return Decoder;
  }
  UINT8 Head[3];
  SkImageDecoder *Decoder = nullptr;
  if (Stream->read(Head, sizeof(Head)) == sizeof(Head) && Head[0] == 0xFF && Head[1] == 0xD8 &&
      Head[2] == 0xFF) {
    Decoder = new CJpegImageDecoder();
  }
  Stream->rewind();
  if (Decoder != nullptr) return Decoder;
  Decoder = CreatePNGDecoder(Stream);
  Stream->rewind();
  if (Decoder != nullptr) return Decoder;
  Decoder = CreateBMPDecoder();
  Stream->rewind();
  return Decoder;
}

bool SkImageDecoder::DecodeStream(SkStream *Stream, SkBitmap *Bitmap, SkBitmap::Config Pref,
                                  Mode DecodeMode) {
  SkImageDecoder *Decoder = Factory(Stream);
  if (Decoder == nullptr) return false;
  bool Decoded = Decoder->decode(Stream, Bitmap, Pref, DecodeMode);
  delete Decoder;
  return Decoded;
}
