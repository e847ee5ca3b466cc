// Loads a PDF file into a document and writes it again, or encrypts it with
// AES-256 on the way, so that bench/docio-bench.sh can time the job (and
// measure its peak memory) beside the same job done by mutool and qpdf.
//
// Usage: DocIOTool save IN OUT
//        DocIOTool encrypt IN OUT OWNER USER         (the engine's EncryptFile)
//        DocIOTool encrypt-loaded IN OUT OWNER USER  (load, Encrypt, SaveToFile)
// Exit status 0 on success, 1 when loading or writing failed, 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "pdf/core/ZembraEncodings.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/engine/TZembra.h"

using namespace zembra;

namespace {

bool LoadSave(const WideString& In, const WideString& Out) {
  TPDFDocument Doc;
  if (Doc.LoadFromFile(In, u"") != lrOkay) return false;
  return Doc.SaveToFile(Out);
}

// The whole-file encryption job as the application runs it: the engine's
// EncryptFile, which reads and writes object by object, AES-256 with every
// permission granted.
bool EncryptAES256(const WideString& In, const WideString& Out, const ByteString& Owner, const ByteString& User) {
  TZembra Z;
  return Z.EncryptFile(In, Out, UTF8ToWide(Owner), UTF8ToWide(User), 3,
                       Z.EncodePermissions(1, 1, 1, 1, 1, 1, 1, 1)) == 1;
}

// The same through a loaded document: load, Encrypt, SaveToFile.
bool EncryptAES256Loaded(const WideString& In, const WideString& Out, const ByteString& Owner,
                         const ByteString& User) {
  TPDFDocument Doc;
  if (Doc.LoadFromFile(In, u"") != lrOkay) return false;
  const TPDFPermissions All{ppCanPrint, ppCanCopy, ppCanChange, ppCanAddNotes};
  const TPDFExtraPermissions AllExtra{ppCanFillFields, ppCanCopyAccess, ppCanAssemble, ppCanPrintFull};
  if (!Doc.Encrypt(Owner, User, esAES256Bit, All, AllExtra)) return false;
  return Doc.SaveToFile(Out);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "save") == 0)
      return LoadSave(UTF8ToWide(argv[2]), UTF8ToWide(argv[3])) ? 0 : 1;
    if (argc == 6 && std::strcmp(argv[1], "encrypt") == 0)
      return EncryptAES256(UTF8ToWide(argv[2]), UTF8ToWide(argv[3]), argv[4], argv[5]) ? 0 : 1;
    if (argc == 6 && std::strcmp(argv[1], "encrypt-loaded") == 0)
      return EncryptAES256Loaded(UTF8ToWide(argv[2]), UTF8ToWide(argv[3]), argv[4], argv[5]) ? 0 : 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "DocIOTool: %s\n", E.what());
    return 1;
  }
  std::fprintf(stderr, "usage: %s save IN OUT | encrypt IN OUT OWNER USER | encrypt-loaded IN OUT OWNER USER\n", argv[0]);
  return 2;
}
