// Embedded files: specifications made from files on disk, attached under a
// title in the catalog's /Names /EmbeddedFiles name tree, read, edited and
// removed by their position in the tree; and saving them into a folder.
#include "pdf/document/PDFEmbeddedFiles.h"

#include <sys/stat.h>
#include <fcntl.h>

#include <cerrno>

#include "pdf/core/PDFNameTrees.h"
#include "pdf/core/PDFObjects.h"
#include "pdf/core/SmartPDFWriter.h"
#include "pdf/core/ZembraEncodings.h"
#include "pdf/core/ZembraUtils.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjectAccess.h"

namespace zembra {

namespace {

// Finds embedded files by their position, counted from 1, in the catalog's name tree, and builds,
// edits, removes and exports them. A lookup walks from the trailer through Root, Names and
// EmbeddedFiles; EntryAt then turns a position into the key, specification and stream that the
// getters and setters work on. Making and attaching are separate steps: MakeEmbeddedFileSpec
// returns a reference, and the file is listed only once AttachFile puts that reference under a
// title. Positions are resolved afresh on each call, so adding, retitling or removing an entry can
// shift the others. Edits set FChanged on the document.
TPDFDictionary* CatalogOf(TPDFDictionary* ATrailer) { return ATrailer ? ATrailer->DictFor("Root") : nullptr; }

// The root of the embedded-files name tree; nil when it is missing (nothing
// is made).
TPDFDictionary* EmbeddedFilesRoot(TPDFDictionary* ATrailer) {
  TPDFDictionary* Catalog = CatalogOf(ATrailer);
  TPDFDictionary* Names = Catalog ? Catalog->DictFor("Names") : nullptr;
  return Names ? Names->DictFor("EmbeddedFiles") : nullptr;
}

// A file time as a date-time in UTC (days since 1899-12-30).
TDateTime UnixTimeToDateTime(int64_t ASeconds, int64_t ANanoseconds) {
  // 25569 is the number of days from 1899-12-30 to 1970-01-01. For example, 129600 seconds are 1.5
  // days, giving 25570.5, which is noon on 2 January 1970.
  return (static_cast<double>(ASeconds) + static_cast<double>(ANanoseconds) / 1e9) / 86400.0 + 25569.0;
}

// The file's creation (birth) time where the file system keeps one, else its
// last-write time; and its last-write time.
void FileTimes(int AHandle, TDateTime& ACreated, TDateTime& AModified) {
  struct stat St {};
  ACreated = AModified = 0;
  // When the handle cannot be queried, both times stay 0.
  if (::fstat(AHandle, &St) != 0) return;
  AModified = UnixTimeToDateTime(St.st_mtim.tv_sec, St.st_mtim.tv_nsec);
  ACreated = AModified;
#ifdef STATX_BTIME
  struct statx Sx {};
  // The empty path with AT_EMPTY_PATH queries the open handle itself, not whatever now has its
  // name. The call can succeed without a birth time, so the returned mask decides whether the
  // field counts; otherwise the last-write time set above stays.
  if (::statx(AHandle, "", AT_EMPTY_PATH, STATX_BTIME, &Sx) == 0 && (Sx.stx_mask & STATX_BTIME))
    ACreated = UnixTimeToDateTime(Sx.stx_btime.tv_sec, Sx.stx_btime.tv_nsec);
#endif
}

}  // namespace

void AddSortedNameTreeKey(TPDFStructure* S, TPDFNameTree& ATree, const ByteString& AName, TPDFIndRef* AValue) {
  TPDFDictionary* Root = ATree.GetRoot();
  // The direct insert is used only for a lone root with its own Names array and no Limits, where
  // no key range has to be kept in step. Any other shape goes to the tree's AddKey.
  TPDFArray* Names = Root && ATree.GetSingleNode() && !Root->Has("Limits") ? Root->ArrayFor("Names") : nullptr;
  if (!Names) {
    ATree.AddKey(AName, AValue);
    return;
  }
  // Names holds key, value, key, value, so an insert position must be even. The default is the
  // end, rounded down: with a stray fifth item, At is 4. With keys a and c, adding b stops at c
  // and gives At = 2. An equal key is not looked for here; AttachFile and SetEmbeddedTitle rule it
  // out first.
  int32_t At = Names->Count() - Names->Count() % 2;
  for (int32_t I = 0; I + 1 < Names->Count(); I += 2) {
    TPDFString* Key = AsString(Names->GetItem(I));
    if (Key && Key->AsString().compare(AName) > 0) {
      At = I;
      break;
    }
  }
  // The value goes in first; inserting the key at the same index then pushes it to At + 1, which
  // leaves the pair in key, value order.
  Names->Insert(At, AValue);
  Names->Insert(At, S->NewString(AName, smLiteral));
}

// ---------------------------------------------------------------------------
// Making and attaching

TPDFIndRef* TPDFDocument::MakeEmbeddedFileSpec(const WideString& FileName, const ByteString& MIMEType) {
  std::unique_ptr<TZembraWideFileStream> In;
  try {
    In = OpenWideFileStream(FileName, fmOpenRead | fmShareDenyWrite);
  } catch (...) {
    return nullptr;
  }
  struct stat St {};
  // The check is made on the open handle, so it covers the very file that is read. Directories,
  // pipes and devices are refused.
  if (!In || ::fstat(In->Handle(), &St) != 0 || !S_ISREG(St.st_mode)) return nullptr;
  const int64_t Size = In->GetSize();
  ByteString Data;
  Data.resize(static_cast<size_t>(Size));
  // A short read gives up here, before any PDF object exists, so a null result leaves the document
  // as it was.
  if (Size > 0 && In->Read(Data.data(), Size) != Size) return nullptr;
  TDateTime Created = 0, Modified = 0;
  FileTimes(In->Handle(), Created, Modified);
  In.reset();

  // The file's own name: the folders it came from stay out of the document.
  const size_t Slash = FileName.find_last_of(u'/');
  const WideString OwnName = Slash == WideString::npos ? FileName : FileName.substr(Slash + 1);
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* Spec = S->NewDictionary();
  // The specification becomes an indirect object at once, because the name tree refers to it by
  // number.
  TPDFIndRef* SpecRef = NewObjRef(Spec);
  Spec->Add("Type", S->NewName("Filespec"));
  Spec->Add("UF", S->NewTextString(OwnName));
  Spec->Add("F", S->NewString(WideToAnsi(OwnName), smLiteral));
  TPDFStream* File = S->NewStream(ByteString(), false);
  TPDFDictionary* Params = S->NewDictionary();
  File->Dictionary()->Add("Params", Params);
  File->SetTo(Data, true);
  // Size records the bytes read from disk. GetEmbeddedFileIntProperty later reports this entry and
  // does not measure the stream.
  Params->Add("Size", S->NewNumeric(static_cast<double>(Size)));
  Params->Add("CreationDate", S->NewString(DateTimeToPDFDate(true, Created), smLiteral));
  Params->Add("ModDate", S->NewString(DateTimeToPDFDate(true, Modified), smLiteral));
  File->Dictionary()->Add("Subtype", S->NewName(MIMEType));
  TPDFDictionary* EF = S->NewDictionary();
  // A PDF stream has to be an indirect object, so EF holds a reference to it and not the stream
  // itself.
  EF->Add("F", NewObjRef(File));
  Spec->Add("EF", EF);
  FChanged = true;
  return SpecRef;
}

bool TPDFDocument::AttachFile(const ByteString& Title, TPDFIndRef* EmbeddedFile) {
  TPDFDictionary* Catalog = CatalogOf(FTrailer);
  if (!EmbeddedFile || !Catalog) return false;
  TPDFStructure* S = FStructure.get();
  TPDFDictionary* Names = Catalog->DictFor("Names");
  if (!Names) {
    Names = S->NewDictionary();
    Catalog->Add("Names", Names);
  }
  TPDFDictionary* Root = Names->DictFor("EmbeddedFiles");
  if (!Root) {
    Root = S->NewDictionary();
    // The new root starts with an empty Names array, so that AddSortedNameTreeKey has an array to
    // insert into.
    Root->Add("Names", S->NewArray());
    Names->Add("EmbeddedFiles", Root);
  }
  TPDFNameTree Tree(S, Root);
  // A taken title is refused, since lookups go by key and could not tell two equal ones apart. A
  // tree made just above is empty, so a refusal only concerns a tree that already existed.
  if (Tree.HasKey(Title)) return false;
  // The tree gets a new reference object with the same numbers; the caller's own is not put into
  // it.
  AddSortedNameTreeKey(S, Tree, Title, S->NewIndirectRef(EmbeddedFile->ObjNum, EmbeddedFile->GenNum));
  FChanged = true;
  return true;
}

// ---------------------------------------------------------------------------
// Reading

int32_t TPDFDocument::EmbeddedFileCount() {
  TPDFDictionary* Root = EmbeddedFilesRoot(FTrailer);
  return Root ? TPDFNameTree(FStructure.get(), Root).KeyCount() : 0;
}

TPDFIndRef* TPDFDocument::GetEmbeddedFile(int32_t Index) {
  TPDFDictionary* Root = EmbeddedFilesRoot(FTrailer);
  if (!Root) return nullptr;
  TPDFNameTree Tree(FStructure.get(), Root);
  if (Index < 1 || Index > Tree.KeyCount()) return nullptr;
  // The position is first turned into a key and the key into its reference. EntryAt uses FindValue
  // instead, so that it also accepts a specification stored directly in the tree.
  return Tree.FindKey(Tree.KeyName(Index));
}

namespace {
// The result of a lookup, which may be partial: a key without a usable specification, or a
// specification without a stream. The pointers refer to the document's own objects and are not
// owned here.
struct TEmbeddedEntry {
  ByteString Key;
  TPDFDictionary* Spec = nullptr;
  TPDFStream* File = nullptr;
};

TEmbeddedEntry EntryAt(TPDFDocument& ADoc, TPDFDictionary* ATrailer, int32_t Index) {
  TEmbeddedEntry E;
  TPDFDictionary* Root = EmbeddedFilesRoot(ATrailer);
  if (!Root) return E;
  TPDFNameTree Tree(ADoc.Structure(), Root);
  // A position outside 1 to KeyCount gives the empty entry, not an error, so callers test the
  // fields they need.
  if (Index < 1 || Index > Tree.KeyCount()) return E;
  E.Key = Tree.KeyName(Index);
  // The value is a reference to the file specification or, as some
  // producers write it, the dictionary itself.
  E.Spec = FollowDict(Tree.FindValue(E.Key));
  if (E.Spec) {
    TPDFDictionary* EF = E.Spec->DictFor("EF");
    // The stream under /F, else the one under /UF (some producers give only
    // that).
    E.File = EF ? EF->StreamFor("F") : nullptr;
    if (!E.File && EF) E.File = EF->StreamFor("UF");
  }
  return E;
}

// Size and dates hang on the stream's dictionary, not on the specification, so an entry without a
// stream has none.
TPDFDictionary* ParamsOf(const TEmbeddedEntry& E) { return E.File ? E.File->Dictionary()->DictFor("Params") : nullptr; }

WideString FileNameOf(TPDFDictionary* Spec) {
  if (!Spec) return WideString();
  // Presence decides, not content: F is read only when there is no UF at all.
  if (Spec->Has("UF")) return Spec->TextFor("UF");
  TPDFString* F = Spec->StringFor("F");
  return F ? AnsiToWide(F->AsString()) : WideString();
}
}  // namespace

TPDFStream* TPDFDocument::GetEmbeddedFileStream(int32_t Index, WideString& FileName, WideString& Title,
                                                WideString& Description) {
  FileName.clear();
  Title.clear();
  Description.clear();
  const TEmbeddedEntry E = EntryAt(*this, FTrailer, Index);
  // An empty key and no specification mean there is no such entry. An entry whose specification
  // cannot be resolved goes on, so that its title is still reported.
  if (E.Key.empty() && !E.Spec) return nullptr;
  Title = PDFTextStringToWide(E.Key);
  if (!E.Spec) return nullptr;
  Description = E.Spec->TextFor("Desc");
  FileName = FileNameOf(E.Spec);
  // This may be null although the names are filled in, so a null result alone does not mean that
  // the position is empty.
  return E.File;
}

// Tags 1, 5 and 7 are file name, title and description, 2 is the stream's Subtype, 3 and 4 are its
// creation and modification dates. Missing data and unknown tags give an empty string.
WideString TPDFDocument::GetEmbeddedFileStrProperty(int32_t Index, int32_t Tag) {
  WideString FileName, Title, Description;
  TPDFStream* File = GetEmbeddedFileStream(Index, FileName, Title, Description);
  switch (Tag) {
    case 1: return FileName;
    case 5: return Title;
    case 7: return Description;
    case 2: {
      TPDFName* Subtype = File ? File->Dictionary()->NameObjectFor("Subtype") : nullptr;
      return Subtype ? PDFTextStringToWide(Subtype->FValue) : WideString();
    }
    case 3:
    case 4: {
      TPDFDictionary* Params = ParamsOf(EntryAt(*this, FTrailer, Index));
      return Params ? Params->TextFor(Tag == 3 ? "CreationDate" : "ModDate") : WideString();
    }
    default: return WideString();
  }
}

int32_t TPDFDocument::GetEmbeddedFileIntProperty(int32_t Index, int32_t Tag) {
  // Both tags give the recorded Size. Tag 5 means the title in the string properties, so the two
  // numberings must not be mixed.
  if (Tag != 5 && Tag != 6) return 0;
  TPDFDictionary* Params = ParamsOf(EntryAt(*this, FTrailer, Index));
  return Params ? Params->IntegerFor("Size", 0) : 0;
}

// ---------------------------------------------------------------------------
// Editing

bool TPDFDocument::SetEmbeddedFileStrProperty(int32_t Index, int32_t Tag, const WideString& NewValue) {
  switch (Tag) {
    case 1:
    case 5:
    case 7: {
      // No entry at Index: nothing to set (not a success).
      if (!EntryAt(*this, FTrailer, Index).Spec) return false;
      // An unchanged value also returns false and leaves FChanged alone, so false does not always
      // mean a failure.
      if (GetEmbeddedFileStrProperty(Index, Tag) == NewValue) return false;
      if (Tag == 1) {
        SetEmbeddedFileName(Index, NewValue);
      } else if (Tag == 5) {
        // A title another file already has would make two entries of one
        // key; the tree is left as it is.
        TPDFDictionary* Root = EmbeddedFilesRoot(FTrailer);
        // SetEmbeddedTitle makes the same test but returns nothing, so the clash has to be found
        // here to be reported.
        if (!Root || TPDFNameTree(FStructure.get(), Root).HasKey(WideToPDFTextString(NewValue))) return false;
        SetEmbeddedTitle(Index, NewValue);
      } else {
        SetEmbeddedDescription(Index, NewValue);
      }
      return true;
    }
    case 2: {
      const TEmbeddedEntry E = EntryAt(*this, FTrailer, Index);
      TPDFName* Subtype = E.File ? E.File->Dictionary()->NameObjectFor("Subtype") : nullptr;
      // The type is edited in place only; a stream without a Subtype does not gain one.
      if (!Subtype) return false;
      Subtype->SetTo(WideToPDFTextString(NewValue));
      FChanged = true;
      return true;
    }
    case 3:
    case 4: {
      TPDFDictionary* Params = ParamsOf(EntryAt(*this, FTrailer, Index));
      TPDFString* Date = Params ? Params->StringFor(Tag == 3 ? "CreationDate" : "ModDate") : nullptr;
      // Likewise, only a date already present as a string is replaced.
      if (!Date) return false;
      Date->SetToTextString(NewValue);
      FChanged = true;
      return true;
    }
    default: return false;
  }
}

void TPDFDocument::SetEmbeddedFileName(int32_t Index, const WideString& NewFileName) {
  const TEmbeddedEntry E = EntryAt(*this, FTrailer, Index);
  if (!E.Spec) return;
  // Both names are rewritten where they exist, so readers of either see the new one; a missing one
  // is not added.
  if (TPDFString* F = E.Spec->StringFor("F")) F->SetTo(WideToLatin1(NewFileName));
  if (TPDFString* UF = E.Spec->StringFor("UF")) UF->SetToTextString(NewFileName);
  FChanged = true;
}

void TPDFDocument::SetEmbeddedTitle(int32_t Index, const WideString& NewTitle) {
  TPDFDictionary* Root = EmbeddedFilesRoot(FTrailer);
  if (!Root) return;
  TPDFStructure* S = FStructure.get();
  TPDFNameTree Tree(S, Root);
  if (Index < 1 || Index > Tree.KeyCount()) return;
  const ByteString OldKey = Tree.KeyName(Index);
  const ByteString NewKey = WideToPDFTextString(NewTitle);
  TPDFIndRef* Value = Tree.FindKey(OldKey);
  if (!Value || NewKey == OldKey || Tree.HasKey(NewKey)) return;
  // The numbers are copied out first, because the reference belongs to the entry that is deleted
  // next.
  const int32_t ObjNum = Value->ObjNum, GenNum = Value->GenNum;
  Tree.DeleteKey(OldKey);
  // The key cannot simply be overwritten, as its place depends on its text. A second tree object
  // over the same root does the insert, working from the state after the deletion. Retitling a to
  // d among a, b, c moves the entry from position 1 to 3.
  TPDFNameTree Fresh(S, Root);
  AddSortedNameTreeKey(S, Fresh, NewKey, S->NewIndirectRef(ObjNum, GenNum));
  FChanged = true;
}

void TPDFDocument::SetEmbeddedDescription(int32_t Index, const WideString& NewDescription) {
  const TEmbeddedEntry E = EntryAt(*this, FTrailer, Index);
  if (!E.Spec) return;
  // A missing description is added and a string is replaced; an entry of another type is left
  // alone, with no change flagged.
  if (!E.Spec->Has("Desc")) {
    E.Spec->Add("Desc", FStructure->NewTextString(NewDescription));
  } else if (TPDFString* Str = E.Spec->StringFor("Desc")) {
    Str->SetToTextString(NewDescription);
  } else {
    return;
  }
  FChanged = true;
}

ByteString TPDFDocument::GetEmbeddedFileContentToString(int32_t Index) {
  const TEmbeddedEntry E = EntryAt(*this, FTrailer, Index);
  // An empty string stands both for a missing stream and for a file without content.
  return E.File ? E.File->GetDecodedStream() : ByteString();
}

bool TPDFDocument::RemoveEmbeddedFile(int32_t Index) {
  TPDFDictionary* Root = EmbeddedFilesRoot(FTrailer);
  if (!Root) return false;
  // The entry is resolved before the deletion, since its stream is reached through the key.
  const TEmbeddedEntry E = EntryAt(*this, FTrailer, Index);
  TPDFNameTree Tree(FStructure.get(), Root);
  if (E.Key.empty() || !Tree.FindKey(E.Key)) return false;
  // Deleting the key only unlinks the specification; emptying the stream drops the file's data as
  // well.
  if (E.File) E.File->SetTo(ByteString(), false);
  Tree.DeleteKey(E.Key);
  FChanged = true;
  return true;
}

// ---------------------------------------------------------------------------
// Saving into a folder

WideString EmbeddedFileTargetName(const WideString& Folder, const WideString& EmbeddedName) {
  if (Folder.empty()) return WideString();
  // Only the last component counts, whichever separator the document used.
  const size_t Cut = EmbeddedName.find_last_of(u"/\\");
  WideString Base = Cut == WideString::npos ? EmbeddedName : EmbeddedName.substr(Cut + 1);
  // A name ending in a separator, such as docs/, leaves an empty base and is refused. A null
  // character would cut the path short once it is passed on as a C string.
  if (Base.empty() || Base == u"." || Base == u".." || Base.find(u'\0') != WideString::npos) return WideString();
  WideString Path = Folder;
  if (Path.back() != u'/') Path += u'/';
  return Path + Base;
}

bool SaveEmbeddedFileToFolder(TPDFDocument& ADoc, int32_t Index, const WideString& Folder, WideString& Written) {
  Written.clear();
  WideString FileName, Title, Description;
  TPDFStream* File = ADoc.GetEmbeddedFileStream(Index, FileName, Title, Description);
  if (!File) return false;
  const WideString Target = EmbeddedFileTargetName(Folder, FileName.empty() ? Title : FileName);
  // The folder must already exist; it is not created.
  if (Target.empty() || !WideDirectoryExists(Folder)) return false;
  // Never through a link, and never over anything but a regular file.
  struct stat St {};
  // lstat looks at the entry itself and does not follow a link, so a link fails the regular-file
  // test. A free name passes, and so does an existing regular file, which is then replaced.
  if (::lstat(WideToFileSystemName(Target).c_str(), &St) == 0 && !S_ISREG(St.st_mode)) return false;
  try {
    TSmartPDFSafeFile Out(Target, false);
    // Decoding happens inside the try block, so an exception from it also ends as false.
    const ByteString Data = File->GetDecodedStream();
    // Empty data skips the write but still reaches Commit, so an empty embedded file becomes an
    // empty file on disk.
    if (!Data.empty() && Out.Write(Data.data(), static_cast<int64_t>(Data.size())) !=
                             static_cast<int64_t>(Data.size()))
      return false;
    if (!Out.Commit()) return false;
  } catch (...) {
    return false;
  }
  // Written is set only after the commit, so a path in it means that the file is in place.
  Written = Target;
  return true;
}

}  // namespace zembra
