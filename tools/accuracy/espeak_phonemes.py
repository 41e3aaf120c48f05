"""espeak-ng pt-br phonemes of single words through libespeak-ng (no audio).

Each word is converted on its own, so no effects between words creep in.
"""
import ctypes
import ctypes.util

_lib = None


def _load():
    global _lib
    if _lib is not None:
        return _lib
    name = ctypes.util.find_library("espeak-ng") or "libespeak-ng.so.1"
    lib = ctypes.CDLL(name)
    lib.espeak_Initialize.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    lib.espeak_SetVoiceByName.argtypes = [ctypes.c_char_p]
    lib.espeak_TextToPhonemes.restype = ctypes.c_char_p
    lib.espeak_TextToPhonemes.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_int, ctypes.c_int]
    # AUDIO_OUTPUT_SYNCHRONOUS, no buffer, default data path, no options.
    if lib.espeak_Initialize(2, 0, None, 0) < 0:
        raise RuntimeError("espeak-ng did not start")
    if lib.espeak_SetVoiceByName(b"pt-br") != 0:
        raise RuntimeError("espeak-ng has no pt-br voice")
    _lib = lib
    return lib


def phonemes(word):
    """The -x (ASCII mnemonic) transcription of one word, as espeak-ng -q -x prints it."""
    lib = _load()
    data = ctypes.create_string_buffer(word.encode("utf-8") + b"\0")
    ptr = ctypes.c_void_p(ctypes.addressof(data))
    out = []
    while ptr.value:
        # espeakCHARS_UTF8 = 1; phoneme mode 0 = ASCII mnemonics as -x.
        res = lib.espeak_TextToPhonemes(ctypes.byref(ptr), 1, 0)
        if res:
            out.append(res.decode("utf-8", "replace").strip())
    return " ".join(s for s in out if s)


if __name__ == "__main__":
    import sys
    for w in sys.argv[1:]:
        print(w, phonemes(w))
