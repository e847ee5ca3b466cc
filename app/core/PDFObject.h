// The application's engine object: every PDF tool creates one, drives it and
// frees it before returning. It adds nothing to the engine's class.
//
// The concepts below name the engine operations each family of tools relies
// on; the tools check them at compile time, so a changed engine signature
// stops the build.
#pragma once

#include "pdf/engine/TZembra.h"

#include <concepts>
#include <cstdint>

namespace trevalo {

class TPDFObject : public zembra::TZembra0816 {
public:
    using zembra::TZembra0816::TZembra0816;
};

namespace pdfengine {

using zembra::WideString;

template <class E>
concept HasLoadSave = requires(E& e, const WideString& s, int32_t i) {
    { e.LoadFromFile(s, s) } -> std::convertible_to<int32_t>;
    { e.SaveToFile(s) } -> std::convertible_to<int32_t>;
    { e.GetInformation(i) } -> std::convertible_to<WideString>;
    { e.PageCount() } -> std::convertible_to<int32_t>;
};

template <class E>
concept HasSecurity = requires(E& e, const WideString& s, int32_t i) {
    { e.SecurityInfo(i) } -> std::convertible_to<int32_t>;
    { e.EncodePermissions(i, i, i, i, i, i, i, i) } -> std::convertible_to<int32_t>;
    { e.EncryptFile(s, s, s, s, i, i) } -> std::convertible_to<int32_t>;
    { e.Decrypt() } -> std::convertible_to<int32_t>;
};

template <class E>
concept HasFileLists = requires(E& e, const WideString& s) {
    { e.AddToFileList(s, s) } -> std::convertible_to<int32_t>;
    { e.MergeFileList(s, s) } -> std::convertible_to<int32_t>;
    { e.ExtractFilePages(s, s, s, s) } -> std::convertible_to<int32_t>;
};

template <class E>
concept HasPageImages = requires(E& e, const WideString& s, int32_t i, double d) {
    { e.NewPage() } -> std::convertible_to<int32_t>;
    { e.SelectPage(i) } -> std::convertible_to<int32_t>;
    { e.AddImageFromFile(s, i) } -> std::convertible_to<int32_t>;
    { e.ImageWidth() } -> std::convertible_to<int32_t>;
    { e.ImageHeight() } -> std::convertible_to<int32_t>;
    { e.SetPageDimensions(d, d) } -> std::convertible_to<int32_t>;
    { e.DrawImage(d, d, d, d) } -> std::convertible_to<int32_t>;
};

}  // namespace pdfengine

}  // namespace trevalo
