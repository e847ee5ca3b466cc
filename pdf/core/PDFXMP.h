// XMP metadata packets: reads and writes the packet that a PDF catalog carries
// in its Metadata stream, mirroring document-information entries into Dublin
// Core, XMP basic, Adobe PDF and PDF/A identification properties.
//
// The packet is held as a libxml2 document. Packets from files are parsed
// with no DTD loading, no entity substitution and no network access; a
// packet that does not parse leaves the object empty (SaveToString then
// gives an empty string). Nothing here raises.
#pragma once

#include "pdf/core/ZembraTypes.h"

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

namespace zembra {

class TZembraXMP {
 public:
  // A new packet with the default properties.
  TZembraXMP();
  ~TZembraXMP();
  TZembraXMP(const TZembraXMP&) = delete;
  TZembraXMP& operator=(const TZembraXMP&) = delete;

  // Loads a packet given in UTF-8; an empty Source gives a new packet, and a
  // document without x:xmpmeta is replaced by a new packet. Of the
  // properties only Author is read back.
  void LoadFromString(const ByteString& Source);
  // The packet as UTF-8 with 1,024 bytes of padding before the closing
  // xpacket instruction; empty when the object is in error or holds nothing.
  ByteString SaveToString();

  // Each setter writes its element only when the value differs from the
  // property's current value (so an empty value is never written).
  void SetTitle(const WideString& Value);
  void SetAuthor(const WideString& Value);
  void SetSubject(const WideString& Value);
  void SetKeywords(const WideString& Value);
  void SetCreator(const WideString& Value);
  void SetProducer(const WideString& Value);
  // PDF dates ("D:YYYYMMDDHHmmSS+HH'mm'") become XMP dates.
  void SetCreationDate(const WideString& Value);
  void SetModDate(const WideString& Value);
  // "1B": pdfaid:part 1, pdfaid:conformance B.
  void SetPDFAID(const WideString& Value);

  const WideString& Title() const { return FTitle; }
  const WideString& Author() const { return FAuthor; }
  const WideString& Subject() const { return FSubject; }
  const WideString& Keywords() const { return FKeywords; }
  const WideString& Creator() const { return FCreator; }
  const WideString& Producer() const { return FProducer; }
  const WideString& CreationDate() const { return FCreationDate; }
  const WideString& ModDate() const { return FModDate; }
  const WideString& PDFAID() const { return FPDFAID; }
  bool Error() const { return FError; }

  // The XMP form of a PDF date; a value without the "D:" prefix unchanged.
  static WideString ConvertDate(const WideString& Value);

 private:
  enum TForm { xfText, xfBag, xfAlt };
  void ResetDocument();
  void NewPacket();
  void WriteProperty(int Schema, const char* Name, TForm Form, const WideString& Value);
  xmlNode* FindDescription(int Schema);

  xmlDoc* FXMLDoc = nullptr;
  bool FError = false;
  xmlNode* FXMPNode = nullptr;
  xmlNode* FRDFNode = nullptr;
  WideString FTitle, FAuthor, FSubject, FKeywords, FCreator, FProducer, FCreationDate, FModDate, FPDFAID;
};

}  // namespace zembra
