// The summary properties that the XML exporter reports, and the XML result file
// it writes: one <property> element pair per property, with the attributes id,
// name (a key of the program's property-name table) or user_defined_name (a
// property outside that table), type, and the value as the element's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trevalo::tools {

struct TSummaryProperty {
  std::string FName;             // key of the property-name table, or empty
  std::string FUserDefinedName;  // used when FName is empty
  std::string FType;             // "string", "date", "integer", "boolean"
  std::string FContent;          // UTF-8
};

class TSummary {
public:
  // Longest value kept, in bytes (cut on a character boundary).
  static constexpr size_t MaxContentBytes = 1024;

  // Adds a property unless its value is blank. A key already present keeps its
  // first value.
  void Add(const std::string& AName, const std::string& AType, const std::string& AContent);
  void AddUserDefined(const std::string& AName, const std::string& AType, const std::string& AContent);
  bool Has(const std::string& ANameOrUserDefined) const;
  const std::string* Get(const std::string& ANameOrUserDefined) const;
  const std::vector<TSummaryProperty>& GetProperties() const { return FProperties; }
  // The whole result file.
  std::string ToXml() const;

private:
  void Append(TSummaryProperty AProperty);
  std::vector<TSummaryProperty> FProperties;
};

// Valid UTF-8 with control characters turned into blanks, runs of white space
// collapsed, trimmed and cut to AMaxBytes on a character boundary. Invalid bytes
// are read as Latin-1.
std::string CleanText(const std::string& AText, size_t AMaxBytes = TSummary::MaxContentBytes);
// Escapes &, <, > and " for XML text and attribute values.
std::string XmlEscape(const std::string& AText);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& AOut, uint32_t ACodePoint);
// "2024-01-02T03:04:05.123Z" -> "2024-01-02 03:04:05 UTC"; other texts unchanged.
std::string NormalizeIsoDate(const std::string& AText);

} // namespace trevalo::tools
