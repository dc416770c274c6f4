#include "font/layout/model/feature_params.h"

#include "font/primitives/big_endian_stream.h"
#include "font/variation/object_lists.h"

namespace quillane {

namespace {

constexpr int32_t kStylisticSetCount = 20;

}  // namespace

void TFeatureParamOpticalSize::LoadFromProjectStream(TStream& aStream) {
  CheckStreamCount(aStream, 4, 2);
  const uint16_t designSize = ReadUInt16BE(aStream);
  const uint16_t subfamilyValue = ReadUInt16BE(aStream);
  const uint16_t rangeStartAfter = ReadUInt16BE(aStream);
  const uint16_t rangeEndAt = ReadUInt16BE(aStream);
  fNames.LoadFromStream(aStream);
  fDesignSize = designSize;
  fSubfamilyValue = subfamilyValue;
  fRangeStartAfter = rangeStartAfter;
  fRangeEndAt = rangeEndAt;
}

void TFeatureParamOpticalSize::SaveToProjectStream(TStream& aStream) const {
  WriteUInt16BE(aStream, fDesignSize);
  WriteUInt16BE(aStream, fSubfamilyValue);
  WriteUInt16BE(aStream, fRangeStartAfter);
  WriteUInt16BE(aStream, fRangeEndAt);
  fNames.SaveToStream(aStream);
}

TFeatureParamStylisticSets::TFeatureParamStylisticSets() {
  for (int32_t i = 0; i < kStylisticSetCount; ++i) fIds.Add(-1);
}

void TCharacterVariant::Assign(const TCharacterVariant& aSource) {
  fNames.Assign(aSource.fNames);
  fCharacters.Assign(aSource.fCharacters);
}

void TCharacterVariant::Clear() {
  fNames.Clear();
  fCharacters.Clear();
}

void TCharacterVariant::LoadFromStream(TStream& aStream) {
  fNames.LoadFromStream(aStream);
  fCharacters.LoadFromStream(aStream);
}

void TCharacterVariant::SaveToStream(TStream& aStream) const {
  fNames.SaveToStream(aStream);
  fCharacters.SaveToStream(aStream);
}

TFeatureParamCharacterVariants::TFeatureParamCharacterVariants() {
  for (int32_t i = 0; i < kCount; ++i) fItems.push_back(std::make_unique<TCharacterVariant>());
}

TCharacterVariant& TFeatureParamCharacterVariants::Items(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= static_cast<int32_t>(fItems.size())) RaiseListIndexError();
  return *fItems[static_cast<size_t>(aIndex)];
}

void TFeatureParamCharacterVariants::Clear() {
  for (auto& item : fItems) item->Clear();
}

void TFeatureParamCharacterVariants::Assign(const TFeatureParamCharacterVariants& aSource) {
  fItems.clear();
  for (const auto& item : aSource.fItems) {
    auto copy = std::make_unique<TCharacterVariant>();
    copy->Assign(*item);
    fItems.push_back(std::move(copy));
  }
}

bool TFeatureParamCharacterVariants::IncludesCharacterVariant(int32_t aIndex) const {
  return aIndex >= 0 && aIndex < kCount && !Items(aIndex).IsEmpty();
}

void TFeatureParams::LoadFromProjectStream(TStream& aStream) {
  Clear();
  fOpticalSize->LoadFromProjectStream(aStream);
  fStylisticSets->Names().LoadFromStream(aStream);
  for (int32_t i = 0; i < TFeatureParamCharacterVariants::kCount; ++i)
    fCharacterVariants->Items(i).LoadFromStream(aStream);
}

void TFeatureParams::SaveToProjectStream(TStream& aStream) const {
  fOpticalSize->SaveToProjectStream(aStream);
  fStylisticSets->Names().SaveToStream(aStream);
  for (int32_t i = 0; i < TFeatureParamCharacterVariants::kCount; ++i) fCharacterVariants->Items(i).SaveToStream(aStream);
}

}  // namespace quillane
