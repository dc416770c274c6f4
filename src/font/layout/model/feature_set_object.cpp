/*
 * Copies and streams the name and comment that layout-model objects share. The public assign calls
 * check their source, then hand over to virtual copy steps that subclasses extend. Id, state,
 * reference count and feature set are not copied, so the target keeps its own.
 */
#include "font/layout/model/feature_set_object.h"

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/variation/project_streams.h"

namespace quillane {

// Peeks at the count, then rewinds, since ReadUnicodeString reads that count itself. With a count
// of 0 the four bytes stay consumed, leaving the stream at the next field.
void ReadProjectText(TStream& aStream, std::string& aField) {
  const int64_t start = aStream.Position();
  NeedStreamBytes(aStream, 4);
  if (ReadInt32(aStream) <= 0) return;
  aStream.SetPosition(start);
  aField = ReadUnicodeString(aStream);
}

void TObjectExData::ForceValidName() { fName = SanitizePostScriptName(fName); }

void TAbstractFeatureSetObject::Assign(const TAbstractFeatureSetObject* aSource) {
  if (aSource == nullptr) RaiseError("Cannot assign \"nil\" to \"%s\"", {ClassName()});
  DoAssign(*aSource);
}

void TAbstractFeatureSetObject::AssignByRef(const TAbstractFeatureSetObject* aSource) {
  if (aSource == nullptr) RaiseError("Cannot assign \"nil\" to \"%s\"", {ClassName()});
  if (!IsInstanceOfMyClass(*aSource))
    RaiseError("Cannot assign \"%s\" to \"%s\"", {aSource->ClassName(), ClassName()});
  if (aSource->FeatureSet() != FeatureSet())
    RaiseError("Cannot assign \"%s\" by reference to \"%s\" because they are not part of the same featureset!",
               {aSource->ClassName(), ClassName()});
  DoAssignByRef(*aSource);
}

// Bypasses DoAssign, so content that subclasses copy there is not carried over.
void TAbstractFeatureSetObject::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  Clear();
  fName = aSource.fName;
  fComment = aSource.fComment;
}

void TAbstractFeatureSetObject::LoadFromProjectStreamLL13(TStream& aStream, int32_t /*aVersion*/) {
  Clear();
  ReadProjectText(aStream, fName);
  ReadProjectText(aStream, fComment);
}

// The order must match LoadFromProjectStreamLL13: the fields carry no tags.
void TAbstractFeatureSetObject::SaveToProjectStreamLL14(TStream& aStream) {
  WriteUnicodeString(aStream, fName);
  WriteUnicodeString(aStream, fComment);
}

void TAbstractFeatureSetObject::DoAssign(const TAbstractFeatureSetObject& aSource) {
  fName = aSource.fName;
  fComment = aSource.fComment;
}

// Same as DoAssign, as the base holds no references to share.
void TAbstractFeatureSetObject::DoAssignByRef(const TAbstractFeatureSetObject& aSource) {
  fName = aSource.fName;
  fComment = aSource.fComment;
}

// Every source is already of this base class, so nothing needs testing.
bool TAbstractFeatureSetObject::IsInstanceOfMyClass(const TAbstractFeatureSetObject& /*aSource*/) const {
  return true;
}

}  // namespace quillane
