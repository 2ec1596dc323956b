// SPDX-License-Identifier: MIT
#include "codecs/wic/wic_codec.h"

#include <objbase.h>

#include <cstdio>

#include "system/system_names.h"

namespace kqbmp {

namespace {

// Starts COM and makes one imaging factory, wraps bytes in memory as COM streams, and turns failed
// HRESULTs into sentences. To read a file, a caller takes a stream from StreamOver; to write one,
// it encodes into the stream from MemoryStream, then collects the result with BytesOf. Failures
// end in WicFailure, mostly by way of WicOk, and `*why` is left untouched on success.
struct Factory {
    IWICImagingFactory* factory = nullptr;
    HRESULT made = S_OK;
};

Factory MakeFactory() {
    Factory out;
    // S_FALSE, for COM already started on this thread, passes as success; a thread already in a
    // single-threaded apartment gets RPC_E_CHANGED_MODE, and no factory is made.
    out.made = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(out.made)) {
        out.made = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&out.factory));
    }
    return out;
}

}  // namespace

IWICImagingFactory* ImagingFactory(std::string* why) {
    // Made once, by the first thread to ask (pages are decoded and encoded on several, each in
    // the multithreaded apartment), and kept as long as the process.
    static const Factory made = MakeFactory();
    IWICImagingFactory* factory = made.factory;
    // A failed start is kept too: later calls report the same HRESULT without trying again.
    if (factory == nullptr) *why = WicFailure("starting the imaging factory", made.made);
    return factory;
}

std::string WicFailure(const char* doing, HRESULT result) {
    char code[16];
    // The unsigned cast prints the bits of a negative HRESULT: -2003292336 gives 0x88982F50.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree once the text is copied.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string meaning = length != 0 ? Narrow(std::wstring(text, length)) : "";
    if (text != nullptr) LocalFree(text);
    // System messages usually end in a full stop and a line break, which would split the sentence
    // before its closing bracket.
    while (!meaning.empty() && (meaning.back() == '\n' || meaning.back() == '\r' ||
                                meaning.back() == ' ' || meaning.back() == '.')) {
        meaning.pop_back();
    }
    return std::string("WIC: ") + doing + " failed (HRESULT " + code +
           (meaning.empty() ? "" : ": " + meaning) + ")";
}

bool WicOk(HRESULT result, const char* doing, std::string* why) {
    if (SUCCEEDED(result)) return true;
    *why = WicFailure(doing, result);
    return false;
}

bool StreamOver(const Bytes& file, ComPtr<IWICStream>* stream, std::string* why) {
    IWICImagingFactory* factory = ImagingFactory(why);
    if (factory == nullptr) return false;
    if (!WicOk(factory->CreateStream(stream->ReleaseAndGetAddressOf()), "making a stream", why)) {
        return false;
    }
    // The stream only reads the bytes, whatever its signature says.
    auto* bytes = const_cast<BYTE*>(file.data());
    return WicOk((*stream)->InitializeFromMemory(bytes, static_cast<DWORD>(file.size())),
                 "opening the file's bytes", why);
}

bool MemoryStream(ComPtr<IStream>* stream, std::string* why) {
    // TRUE ties the memory block to the stream, so the last release frees both.
    return WicOk(CreateStreamOnHGlobal(nullptr, TRUE, stream->ReleaseAndGetAddressOf()),
                 "making a stream in memory", why);
}

bool BytesOf(IStream* stream, Bytes* bytes, std::string* why) {
    STATSTG facts{};
    if (!WicOk(stream->Stat(&facts, STATFLAG_NONAME), "measuring the encoded file", why)) {
        return false;
    }
    bytes->assign(static_cast<size_t>(facts.cbSize.QuadPart), 0);
    LARGE_INTEGER start{};
    ULONG got = 0;
    // Encoding leaves the position after the last byte written, so a read without the rewind would
    // miss what came before.
    if (!WicOk(stream->Seek(start, STREAM_SEEK_SET, nullptr), "rewinding the encoded file", why) ||
        !WicOk(stream->Read(bytes->data(), static_cast<ULONG>(bytes->size()), &got),
               "reading the encoded file", why)) {
        return false;
    }
    // A read can succeed with fewer bytes than asked; this drops the zeros left after them.
    bytes->resize(got);
    return true;
}

}  // namespace kqbmp
