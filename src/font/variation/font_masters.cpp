/*
 * Keeps a font's masters and supplies metric values where no primary master stands. A master holds
 * its place twice, as tuple and as coordinates; setting one recomputes the other through the axes.
 * Primary masters carry their own metric values, while other layers get interpolated ones from two
 * interpolators, prepared on first use and dropped by InvalidateInstance. TFontMasterFinder serves
 * repeated forcing by tuple with an index and interpolators of its own, valid while the list's
 * edit counter stands still. An open TMasterReadingScope lets successive calls share one finder.
 */
#include "font/variation/font_masters.h"

#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "font/glyph/global_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/variation/interpolators.h"
#include "font/variation/variation_region.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {

// ForceColor picks from these by item index, starting over after twelve.
const TAlphaColor cMasterColors[12] = {0xFFB94030, 0xFF558416, 0xFF2A3BAB, 0xFFB24A90, 0xFFB19C1D, 0xFF497D87,
                                       0xFFDC762E, 0xFFA66712, 0xFF5E3DB7, 0xFFE9BC30, 0xFF9DBA24, 0xFF5083DE};

namespace {

// The loader still takes older streams: the note came with 2, the extended metrics with 3, another
// tuple form with 4 and stored coordinates with 5. A change of layout needs a new number and a
// branch there.
constexpr int32_t kMastersStreamVersion = 5;

int32_t MasterOrderSign(int64_t aValue) { return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0); }

// Raises the stream's read error unless aCount more bytes are there.
void NeedBytes(TStream& aStream, int64_t aCount) {
  if (aStream.Size() - aStream.Position() < aCount) throw EReadError("Stream read error");
}

template <class List>
void MoveMasterEntry(List& aList, int32_t aFrom, int32_t aTo) {
  // Copied out before Delete; aTo is a position in the list without the entry.
  const auto value = aList.Get(aFrom);
  aList.Delete(aFrom);
  aList.Insert(aTo, value);
}

}  // namespace

// ---- TFontMaster

TFontMaster::TFontMaster(TFontMasters* aOwner)
    : fOwner(aOwner),
      fMetrics(std::make_unique<TVariationMetricsPrimary>(this)),
      fMetricsEx(std::make_unique<TVariationMetricsExPrimary>(this)) {}

TFontMaster::~TFontMaster() = default;

void TFontMaster::SetNameFromCoordinates() { fName = fOwner->VariationAxes().DisplayName(*fCoordinates); }

// Being the default is not stored in the master but decided by the list's pointer, so at most one
// master of a list can be it.
bool TFontMaster::IsDefault() const { return fOwner != nullptr && fOwner->DefaultMaster() == this; }

void TFontMaster::Assign(const TFontMaster& aSource) {
  if (&aSource == this) return;
  SetItemIndex(aSource.ItemIndex());
  SetEnabled(aSource.Enabled());
  // The type is copied before IsPrimary() is asked below, so that the source's kind decides
  // whether metric values come along. The owner stays as it is.
  fLayerType = aSource.fLayerType;
  fName = aSource.fName;
  if (IsPrimary()) {
    fMetrics->Assign(*aSource.fMetrics);
    fMetricsEx->Assign(*aSource.fMetricsEx);
  }
  fNote = aSource.fNote;
  // Both forms of the place are copied as they stand, without a conversion through this list's
  // axes.
  fTuple->Assign(*aSource.fTuple);
  fCoordinates->Assign(*aSource.fCoordinates);
  fVisible = aSource.fVisible;
  SetLocked(aSource.Locked());
  fColor = aSource.fColor;
}

int32_t TFontMaster::Compare(const TFontMaster& aMaster) const {
  // Orders by coordinates and not by tuples, unlike TBaseLayer::Compare; names decide between
  // masters at one place.
  const int32_t byCoordinates = MasterOrderSign(CompareVarCoordinates(*fCoordinates, *aMaster.fCoordinates));
  if (byCoordinates != 0) return byCoordinates;
  return MasterOrderSign(CompareStr(fName, aMaster.fName));
}

// The tuple leads and the coordinates follow; SetCoordinates works the other way round. Both need
// an owner, whose axes do the conversion, and neither drops the owner's interpolators.
void TFontMaster::SetTuple(const TVarTuple& aTuple) {
  fTuple->Assign(aTuple);
  RecalcCoordinates();
}

void TFontMaster::RecalcCoordinates() { fOwner->VariationAxes().SetCoordinates(*fCoordinates, *fTuple, true); }

void TFontMaster::SetCoordinates(const TVarCoordinates& aCoordinates) {
  fCoordinates->Assign(aCoordinates);
  RecalcTuple();
}

void TFontMaster::RecalcTuple() { fOwner->VariationAxes().SetTuple(*fTuple, *fCoordinates); }

bool TFontMaster::MatchLocation(const TDSLocation& aLocation) const {
  const TVariationAxes& axes = fOwner->VariationAxes();
  for (int32_t i = 0; i < axes.Count(); ++i) {
    const TVariationAxis& axis = axes.Items(i);
    // Unused axes cannot rule out a match.
    if (!axis.axisUsed) continue;
    const TAxisValue* entry = aLocation.FindAxis(axis.AxisTag);
    // An axis the location does not name is wanted at its default, so an empty location matches a
    // master that stands at the default of every used axis. Tags that name no axis are not looked
    // at.
    const double wanted = entry != nullptr ? axis.AxisValueToDesignSpace(*entry) : axis.DesignSpaceDef();
    if (!SameValueCoarse((*fCoordinates)[axis.LocationIndex()], wanted)) return false;
  }
  return true;
}

// The second step lifts a negative remainder into range: index -1 gives -1, then 11; index 14
// gives 2.
void TFontMaster::ForceColor() { fColor = cMasterColors[((ItemIndex() % 12) + 12) % 12]; }

void TFontMaster::NormalizeCaret() {
  // Applies to a caret of exactly rise 1 and run 0; any other pair keeps its offset, even an
  // upright one such as rise 1000 and run 0.
  if (IsPrimary() && fMetrics->CaretSlopeRun() == 0 && fMetrics->CaretSlopeRise() == 1) fMetrics->SetCaretOffset(0);
}

void TFontMaster::LoadFromUndoStream(TStream& aStream) {
  std::string name = ReadUnicodeString(aStream);
  // Everything is read into locals first, so a stream that ends early leaves the master unchanged.
  // Only the name and the two metric records take part in this undo step.
  TVariationMetricsPrimary metrics(this);
  metrics.LoadFromProjectStream(aStream);
  TVariationMetricsExPrimary metricsEx(this);
  metricsEx.LoadFromProjectStream(aStream);
  fName = std::move(name);
  fMetrics->Assign(metrics);
  fMetricsEx->Assign(metricsEx);
}

void TFontMaster::SaveToUndoStream(TStream& aStream) const {
  // The order must match LoadFromUndoStream, which has no tags or version to go by.
  WriteUnicodeString(aStream, fName);
  fMetrics->SaveToProjectStream(aStream);
  fMetricsEx->SaveToProjectStream(aStream);
}

// ---- TMetricsInstance

TMetricsInstance::TMetricsInstance(TFontMasters& aFontMasters, const TBaseLayer& aLayer) {
  TFontMaster* master = nullptr;
  // A primary master's records are handed out by reference, so writing through the instance
  // changes the master. An intermediate master is treated like any other place and gets
  // interpolated values.
  if (aFontMasters.FindByLayer(&aLayer, master) && master->IsPrimary()) {
    fMetrics = &master->Metrics();
    fMetricsEx = &master->MetricsEx();
    return;
  }
  // Interpolation raises when there is no default master; until it has succeeded the smart
  // pointers free the records, and only then does the instance take them over.
  auto metrics = std::make_unique<TVariationMetricsInterpolated>(aLayer.Tuple());
  auto metricsEx = std::make_unique<TVariationMetricsExInterpolated>(aLayer.Tuple());
  aFontMasters.InterpolateMetrics(*metrics, *metricsEx);
  fMetrics = metrics.release();
  fMetricsEx = metricsEx.release();
  fOwnsLayer = true;
}

TMetricsInstance::~TMetricsInstance() {
  // Records borrowed from a primary master belong to that master and must outlive this object.
  if (!fOwnsLayer) return;
  delete fMetrics;
  delete fMetricsEx;
}

// ---- TFontMasters

TFontMasters::TFontMasters(TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) { CountEditsIn(&fEdits); }

TFontMasters::~TFontMasters() {
  // The interpolators were prepared over the masters, so they go first; the default is a plain
  // pointer into the list and is cleared before its target is freed.
  InvalidateInstance();
  fDefaultMaster = nullptr;
  Clear();
}

void TFontMasters::SetDefaultMaster(TFontMaster* aValue) {
  if (aValue == nullptr || !Contains(aValue))
    RaiseFontException("The default master must be one of the font's masters");
  // Must come before the pointer changes: an intermediate master gets its metric values by
  // interpolation, which still needs the old default. With no default set, only a master that is
  // already primary gets through.
  ForcePrimary(*aValue);
  fDefaultMaster = aValue;
  InvalidateInstance();
}

TFontMaster& TFontMasters::CreateMaster(int32_t aIndex, const TVarTuple& aTuple, bool aInterpolateMetrics) {
  // aIndex equal to Count() is allowed and appends.
  if (aIndex < 0 || aIndex > Count()) RaiseListIndexError();
  TWorkMeter::Charge(wkObject, 1, TWorkStep::FontMasters);
  auto master = std::make_unique<TFontMaster>(this);
  // The place has to be known before metric values are generated, since the records take theirs
  // from the master.
  master->SetTuple(aTuple);
  // Interpolated from the masters already there; the new one is not yet
  // among them.
  if (aInterpolateMetrics) InterpolateMetrics(master->Metrics(), master->MetricsEx());
  TFontMaster& created = Insert(aIndex, std::move(master));
  // An insertion shifts the masters behind it, so their item indexes are renewed; the
  // interpolators were prepared without the new master and are dropped.
  RebuildIds();
  InvalidateInstance();
  return created;
}

TFontMaster& TFontMasters::AddDefault() {
  TVarTuple tuple;
  // The only way here to get a first master: the overload of AddMaster without a tuple and
  // InsertMaster both start from an existing default.
  fVariationAxes->DefaultTuple(tuple);
  TFontMaster& master = CreateMaster(Count(), tuple, false);
  SetDefaultMaster(&master);
  master.SetSelected(true);
  return master;
}

TFontMaster& TFontMasters::AddMaster(const TVarTuple& aTuple) {
  TFontMaster& master = CreateMaster(Count(), aTuple, false);
  // The values are copied from the default master, not interpolated at aTuple.
  if (fDefaultMaster != nullptr) {
    master.Metrics().Assign(fDefaultMaster->Metrics());
    master.MetricsEx().Assign(fDefaultMaster->MetricsEx());
  }
  return master;
}

TFontMaster& TFontMasters::AddMaster() {
  if (fDefaultMaster == nullptr) RaiseFontException("The font has no default master");
  return AddMaster(fDefaultMaster->Tuple());
}

TFontMaster& TFontMasters::InsertMaster(int32_t aIndex) {
  if (fDefaultMaster == nullptr) RaiseFontException("The font has no default master");
  // Unlike AddMaster, this leaves the new master's metric records as they were constructed.
  return CreateMaster(aIndex, fDefaultMaster->Tuple(), false);
}

namespace {

// A master forced at a tuple is primary on an axis, intermediate elsewhere.
TLayerType ForcedLayerType(const TVarTuple& aTuple) {
  return aTuple.OnAxis() ? ltPrimaryMaster : ltIntermediateMaster;
}

}  // namespace

TFontMaster& TFontMasters::ForceMaster(TVarTuple& aTuple, bool aNeutralize) {
  // Stays empty when a reading scope for this list is open; otherwise it holds a finder for this
  // one call. aTuple itself may be changed by neutralizing.
  std::optional<TFontMasterFinder> local;
  return TFontMasterFinder::Use(*this, local).ForceMaster(aTuple, aNeutralize);
}

void TFontMasters::ForceMasters(const TVarTupleRefs& aTuples, bool aNeutralize) {
  // A tuple met before finds the master the first one found or made: every
  // glyph of a font may name the same few.
  std::set<std::vector<double>> seen;
  std::optional<TFontMasterFinder> local;
  TFontMasterFinder& finder = TFontMasterFinder::Use(*this, local);
  for (int32_t i = 0; i < aTuples.Count(); ++i) {
    const TVarTuple& given = *aTuples.Items(i);
    // Compares the tuples as given, before neutralizing. Two that become equal only afterwards
    // both go on, and the finder returns the same master for the second.
    if (!seen.insert(std::vector<double>(given.begin(), given.end())).second) continue;
    // ForceMaster may rewrite its argument, so it gets a copy and the caller's tuples stay as they
    // were.
    TVarTuple tuple;
    tuple.Assign(*aTuples.Items(i));
    finder.ForceMaster(tuple, aNeutralize);
  }
}

TFontMaster& TFontMasters::ForceByLocation(const TDSLocation& aLocation, bool aSameName) {
  if (TFontMaster* found = FindByLocation(aLocation, aSameName)) return *found;
  // Starts at the default master's place, so axes the location leaves out stay there. Raises when
  // there is no default master.
  TFontMaster& master = AddMaster();
  TVarCoordinates coordinates;
  coordinates.Assign(master.Coordinates());
  for (int32_t i = 0; i < aLocation.Count(); ++i) {
    const TAxisValue& entry = aLocation.Items(i);
    TVariationAxis* axis = nullptr;
    // An entry whose tag names no used axis is skipped.
    if (fVariationAxes->FindUsedByTag(entry.Tag, axis))
      coordinates.Put(axis->LocationIndex(), static_cast<float>(axis->AxisValueToDesignSpace(entry)));
  }
  // Sets the whole place at once and recomputes the tuple, so the two forms agree.
  master.SetCoordinates(coordinates);
  master.SetName(aLocation.Name());
  return master;
}

void TFontMasters::ForceIntersections(const TVarCoordinates& aCoordinatesMin, const TVarCoordinates& aCoordinatesDef,
                                      const TVarCoordinates& aCoordinatesMax) {
  // One list of values is kept per used axis; without axes there is nothing to combine.
  const int32_t used = fVariationAxes->Used();
  if (used == 0) return;
  TAxesValues values;
  for (int32_t i = 0; i < used; ++i) values.Add(std::make_unique<TSingleList>());
  for (int32_t i = 0; i < aCoordinatesDef.Count(); ++i) {
    // The three points offer their values per axis, and AddUnique keeps a value that occurs at
    // several of them from multiplying the combinations.
    TSingleList& list = values.Items(i);
    list.AddUnique(aCoordinatesMin[i]);
    list.AddUnique(aCoordinatesDef[i]);
    list.AddUnique(aCoordinatesMax[i]);
  }
  // Places of existing masters count too, so the result is a full grid. Values 100, 400, 900 on
  // one axis and 75, 100 on another give 3 * 2 = 6 places.
  for (int32_t m = 0; m < Count(); ++m) {
    const TVarCoordinates& coordinates = Items(m).Coordinates();
    for (int32_t i = 0; i < coordinates.Count(); ++i) values.Items(i).AddUnique(coordinates[i]);
  }

  bool anyEmpty = false;
  // An axis without a value would leave nothing to pick at position 0, so no combination is formed
  // then.
  for (int32_t i = 0; i < used; ++i) anyEmpty = anyEmpty || values.Items(i).Count() == 0;
  if (!anyEmpty) {
    // Every combination, the first axis varying slowest.
    std::vector<int32_t> position(static_cast<size_t>(used), 0);
    while (true) {
      TVarCoordinates coordinates;
      for (int32_t a = 0; a < used; ++a) coordinates.Add(values.Items(a)[position[static_cast<size_t>(a)]]);
      TFontMaster* found = nullptr;
      // Places already taken keep their master; only the gaps are filled.
      if (!FindByCoordinates(coordinates, found)) {
        auto master = std::make_unique<TFontMaster>(this);
        master->SetCoordinates(coordinates);
        // Intermediate for now, as the new master has no metric values of its own yet and must not
        // feed the interpolation. The loop over all masters below makes it primary.
        master->fLayerType = ltIntermediateMaster;
        Add(std::move(master));
      }
      // Counts up like an odometer from the last axis: with 3 and 2 values it runs (0,0), (0,1),
      // (1,0) up to (2,1). The next step wraps every wheel, a drops to -1 and the loop ends.
      int32_t a = used - 1;
      for (; a >= 0; --a) {
        int32_t& p = position[static_cast<size_t>(a)];
        if (++p < values.Items(a).Count()) break;
        p = 0;
      }
      if (a < 0) break;
    }
  }
  // The list has grown through Add, which bypasses CreateMaster, so interpolators from before are
  // dropped before any master is promoted.
  InvalidateInstance();
  // Each promotion drops the interpolators again, so a later master is interpolated over those
  // already made primary, too.
  for (int32_t m = 0; m < Count(); ++m) ForcePrimary(Items(m));
  RebuildIds();
  InvalidateInstance();
}

void TFontMasters::ForcePrimary(TFontMaster& aFontMaster) {
  if (aFontMaster.IsPrimary()) return;
  // Not primary yet, so these are interpolated values.
  std::unique_ptr<TMetricsInstance> instance = MetricsNeeded(aFontMaster);
  // The type changes only after the values are fetched: for a master already marked primary,
  // MetricsNeeded would hand back its own stale records.
  aFontMaster.fLayerType = ltPrimaryMaster;
  aFontMaster.Metrics().Assign(instance->Metrics());
  aFontMaster.MetricsEx().Assign(instance->MetricsEx());
  instance.reset();
  // The master now takes part in the interpolation, which must be prepared anew.
  InvalidateInstance();
}

void TFontMasters::ForceIntermediate(TFontMaster& aFontMaster) {
  if (aFontMaster.fLayerType == ltIntermediateMaster) return;
  // The metric records keep their contents but no longer count: they are neither interpolated from
  // nor saved, and ForcePrimary overwrites them.
  aFontMaster.fLayerType = ltIntermediateMaster;
  InvalidateInstance();
}

void TFontMasters::Reinterpolate(TFontMaster& aFontMaster) {
  if (!aFontMaster.IsPrimary()) return;
  // Taking the master out first makes the others alone determine its values; as a primary master
  // it would merely reproduce itself.
  ForceIntermediate(aFontMaster);
  ForcePrimary(aFontMaster);
}

void TFontMasters::ForceUniqueName(TFontMaster& aFontMaster, const std::string& aName) {
  aFontMaster.SetName(aName);
  // The number is always put on the original aName, not on the last attempt: with "Bold" and "Bold
  // (1)" taken, the master ends as "Bold (2)". Every round tries another name, so the search ends.
  int32_t n = 0;
  while (true) {
    bool clash = false;
    for (int32_t i = 0; i < Count() && !clash; ++i) {
      const TFontMaster& other = Items(i);
      // The master itself is left out, or its own name would always clash.
      clash = &other != &aFontMaster && other.fName == aFontMaster.fName;
    }
    if (!clash) return;
    ++n;
    aFontMaster.SetName(Format("%s (%d)", {aName, n}));
  }
}

void TFontMasters::ForceUniqueNames() {
  for (int32_t i = 0; i < Count(); ++i) {
    // The first holder of a name keeps it and later ones are numbered: three masters named "Bold"
    // become "Bold", "Bold (1)" and "Bold (2)".
    const std::string name = Items(i).fName;
    int32_t n = 0;
    for (int32_t j = i + 1; j < Count(); ++j) {
      TFontMaster& later = Items(j);
      if (later.fName == name) later.SetName(Format("%s (%d)", {name, ++n}));
    }
  }
}

void TFontMasters::ForceColors() {
  // Colours follow the item index, which must first agree with the list order.
  RebuildIds();
  for (int32_t i = 0; i < Count(); ++i) Items(i).ForceColor();
}

void TFontMasters::DeleteMaster(int32_t aIndex) {
  if (!ValidIndex(aIndex)) RaiseListIndexError();
  // Noted before the deletion, when the pointer can still be compared with a living master.
  const bool wasDefault = &Items(aIndex) == fDefaultMaster;
  if (wasDefault) {
    // No master would be left to become the default.
    if (Count() == 1) RaiseListIndexError();
    // The successor becomes primary while the old default still anchors
    // the interpolation of its metric values.
    ForcePrimary(Items(aIndex == 0 ? 1 : 0));
  }
  Delete(aIndex);
  if (wasDefault) {
    // The old pointer no longer has a master behind it. Position 0 is the successor prepared above
    // in both cases, since deleting the first master moves the second one there.
    fDefaultMaster = nullptr;
    SetDefaultMaster(&Items(0));
  }
  RebuildIds();
  InvalidateInstance();
}

void TFontMasters::DeleteNonDefault() {
  // Runs backwards so that a deletion does not shift masters still to be visited. Without a
  // default master the list ends up empty.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (&Items(i) != fDefaultMaster) Delete(i);
}

void TFontMasters::ClearFull() {
  // Cleared before the masters are freed, so the pointer does not outlive its target.
  fDefaultMaster = nullptr;
  Clear();
  InvalidateInstance();
}

void TFontMasters::Assign(const TFontMasters& aSource) {
  if (&aSource == this) return;
  // Whatever was here is replaced, the default included; the axes stay this list's own.
  ClearFull();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    auto master = std::make_unique<TFontMaster>(this);
    master->Assign(aSource.Items(i));
    Add(std::move(master));
  }
  // The source's pointer leads to a master of the source, so the default is carried over by
  // position; none there means none here.
  const int32_t defaultIndex = aSource.IndexOf(aSource.fDefaultMaster);
  fDefaultMaster = defaultIndex >= 0 ? &Items(defaultIndex) : nullptr;
  InvalidateInstance();
}

// ---- TMasterReadingScope

namespace {

// The innermost open scope of this thread; the others hang behind it through fOuter. Scopes
// therefore have to close in reverse order and on the thread that opened them.
thread_local TMasterReadingScope* tOpenMasterReading = nullptr;

}  // namespace

TMasterReadingScope::TMasterReadingScope(TFontMasters* aMasters) : fMasters(aMasters), fOuter(tOpenMasterReading) {
  tOpenMasterReading = this;
}

TMasterReadingScope::~TMasterReadingScope() { tOpenMasterReading = fOuter; }

TMasterReadingScope* TMasterReadingScope::For(const TFontMasters* aMasters) {
  if (aMasters == nullptr) return nullptr;
  // Searches outwards, so a scope for one list is still found while scopes for other lists are
  // open inside it.
  for (TMasterReadingScope* scope = tOpenMasterReading; scope != nullptr; scope = scope->fOuter)
    if (scope->fMasters == aMasters) return scope;
  return nullptr;
}

// ---- TFontMasterFinder

TFontMasterFinder::TFontMasterFinder(TFontMasters& aMasters) : fMasters(aMasters) { Sync(); }

TFontMasterFinder::~TFontMasterFinder() = default;

void TFontMasterFinder::Sync() {
  // The list counts its edits in fEdits; an equal count means the index still describes it.
  if (fSynced && fAt == fMasters.fEdits.Value()) return;
  // Edited by others since: the masters, and the interpolation of their
  // metric values, are taken again as they are now.
  fIndex = TVarTupleIndex();
  // fIndexed runs parallel to fIndex: position n in both stands for the same master, so the two
  // are emptied and filled together.
  fIndexed.clear();
  // Not prepared again here but in ForceMaster, and only when a tuple has no master yet.
  fMetrics.reset();
  fMetricsEx.reset();
  for (int32_t i = 0; i < fMasters.Count(); ++i) {
    fIndex.Add(fMasters.Items(i).Tuple());
    fIndexed.push_back(&fMasters.Items(i));
  }
  fAt = fMasters.fEdits.Value();
  fSynced = true;
}

TFontMasterFinder& TFontMasterFinder::Use(TFontMasters& aMasters, std::optional<TFontMasterFinder>& aLocal) {
  TMasterReadingScope* scope = TMasterReadingScope::For(&aMasters);
  // Without a scope the finder lives in the caller's optional, and the returned reference is good
  // only as long as that.
  if (scope == nullptr) return aLocal.emplace(aMasters);
  // Created at the first need and kept in the scope, so later calls reuse its index; Sync catches
  // up with edits made in between.
  if (!scope->fFinder) scope->fFinder = std::make_unique<TFontMasterFinder>(aMasters);
  scope->fFinder->Sync();
  return *scope->fFinder;
}

TFontMaster* TFontMasterFinder::Find(const TVarTuple& aTuple) const {
  // The index answers with a position, or a negative number when no master lies there.
  const int32_t found = fIndex.Find(aTuple);
  return found >= 0 ? fIndexed[static_cast<size_t>(found)] : nullptr;
}

namespace {

// Whether a master the interpolation was prepared over lies off the axes.
bool HasPrimaryOffTheAxes(const TFontMetricsInterpolator& aMetrics) {
  const TFontMasterReferenceList& primaries = aMetrics.Masters();
  int32_t i = 0;
  while (i < primaries.Count() && primaries.Items(i)->Tuple().OnAxis()) ++i;
  TWorkMeter::Charge(wkVisit, i + 1, TWorkStep::FontMasters);
  return i < primaries.Count();
}

}  // namespace

TFontMaster& TFontMasterFinder::ForceMaster(TVarTuple& aTuple, bool aNeutralize) {
  // Done before the lookup, so that the search and a new master both use the neutralized tuple;
  // the caller sees the change as well.
  if (aNeutralize) fMasters.VariationAxes().NeutralizeTuple(aTuple);
  Sync();
  if (TFontMaster* found = Find(aTuple)) return *found;
  if (fMasters.DefaultMaster() == nullptr)
    RaiseFontException("Font metrics cannot be interpolated without a default master");
  // A new master's metric values are interpolated from every master there
  // is, those this finder made too. Only the enabled primary masters take
  // part in the interpolation, so it is kept while no primary master was
  // added, or while nothing in it varies: the masters then all carry the
  // default's values, and so does every master made from it; it is also
  // kept while the primary masters all lie on the axes (below). (Prepared
  // again for each new master, it made a reading of many regions
  // quadratic.)
  if (!fMetrics) {
    fMetrics = std::make_unique<TFontMetricsInterpolator>(&fMasters.VariationAxes(), fMasters);
    fMetrics->DoPrepare();
  }
  if (!fMetricsEx) {
    fMetricsEx = std::make_unique<TFontMetricsExInterpolator>(&fMasters.VariationAxes(), fMasters);
    fMetricsEx->DoPrepare();
  }
  // Remembered to tell below whether creating the master was the only edit.
  const uint64_t before = fMasters.fEdits.Value();
  // No interpolation inside CreateMaster: the list's own interpolators are dropped at every
  // creation and would be prepared again for each master.
  TFontMaster& master = fMasters.CreateMaster(fMasters.Count(), aTuple, false);
  // Both interpolators were prepared before this master existed, so its unfinished values cannot
  // flow into the result.
  fMetrics->Generate(master.Metrics());
  fMetricsEx->Generate(master.MetricsEx());
  master.SetLayerType(ForcedLayerType(aTuple));
  // Along an axis the values are a linear spline through the primary
  // masters there: a knot added on it with the value the spline gives
  // changes nothing. A primary master off the axes ties two axes' regions
  // together, and a new one on an axis changes the values between them.
  if (master.IsPrimary() && (fMetrics->HasVariableMetrics() || fMetricsEx->HasVariableMetrics()) &&
      HasPrimaryOffTheAxes(*fMetrics)) {
    // An interpolator in which nothing varies gives the same values with or without the new
    // master, so it is kept.
    if (fMetrics->HasVariableMetrics()) fMetrics.reset();
    if (fMetricsEx->HasVariableMetrics()) fMetricsEx.reset();
  }
  // Appended, the one edit since: the last of the list, as of the index.
  fIndex.Add(master.Tuple());
  fIndexed.push_back(&master);
  // With fAt and before at 7 and the counter now at 8, the finder moves on to 8. Any further edit
  // leaves fAt behind, and the next Sync rebuilds everything.
  if (fAt == before && fMasters.fEdits.Value() == before + 1) fAt = fMasters.fEdits.Value();
  return master;
}

bool TFontMasters::FindByCoordinates(const TVarCoordinates& aCoordinates, TFontMaster*& aFontMaster) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i).Coordinates().Equals(aCoordinates)) {
      aFontMaster = &Items(i);
      return true;
    }
  }
  // The searches of this family set the result to null on failure, so callers may test either the
  // pointer or the return value.
  aFontMaster = nullptr;
  return false;
}

bool TFontMasters::FindByTuple(const TVarTuple& aTuple, TFontMaster*& aFontMaster) const {
  int32_t i = 0;
  while (i < Count() && !Items(i).Tuple().Equals(aTuple)) ++i;
  TVarTupleIndex::CountSearchWork(i + 1);
  aFontMaster = i < Count() ? &Items(i) : nullptr;
  return aFontMaster != nullptr;
}

bool TFontMasters::FindByName(const std::string& aName, TFontMaster*& aFontMaster) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i).fName == aName) {
      aFontMaster = &Items(i);
      return true;
    }
  }
  aFontMaster = nullptr;
  return false;
}

bool TFontMasters::FindByID(const std::string& aID, TFontMaster*& aFontMaster) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i).fID == aID) {
      aFontMaster = &Items(i);
      return true;
    }
  }
  aFontMaster = nullptr;
  return false;
}

bool TFontMasters::FindByLayer(const TBaseLayer* aLayer, TFontMaster*& aFontMaster) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // Compares identity, not place: an interpolated layer lying exactly on a master is not found.
    if (static_cast<const TBaseLayer*>(&Items(i)) == aLayer) {
      aFontMaster = &Items(i);
      return true;
    }
  }
  aFontMaster = nullptr;
  return false;
}

TFontMaster* TFontMasters::FindByLocation(const TDSLocation& aLocation, bool aSameName) const {
  TFontMaster* first = nullptr;
  for (int32_t i = 0; i < Count(); ++i) {
    TFontMaster& master = Items(i);
    if (!master.MatchLocation(aLocation)) continue;
    // A master at the place that also bears the location's name wins at once, even behind others
    // at the same place.
    if (master.fName == aLocation.Name()) return &master;
    if (first == nullptr) first = &master;
  }
  // With aSameName a mere match of place is not enough; otherwise the first one there will do.
  return aSameName ? nullptr : first;
}

TFontMaster& TFontMasters::FindNextLayer(const TBaseLayer* aLayer) const {
  if (Count() == 0) RaiseListIndexError();
  TFontMaster* master = nullptr;
  // A layer that is no master of this list leads to the first one, here as in FindPreviousLayer.
  if (!FindByLayer(aLayer, master)) return Items(0);
  // Wraps around: after position 2 of 3 comes (2 + 1) % 3 = 0.
  return Items((IndexOf(master) + 1) % Count());
}

TFontMaster& TFontMasters::FindPreviousLayer(const TBaseLayer* aLayer) const {
  if (Count() == 0) RaiseListIndexError();
  TFontMaster* master = nullptr;
  if (!FindByLayer(aLayer, master)) return Items(0);
  // Count() is added before subtracting so that the remainder cannot be negative: position 0 of 3
  // gives (0 + 3 - 1) % 3 = 2.
  return Items((IndexOf(master) + Count() - 1) % Count());
}

std::unique_ptr<TMetricsInstance> TFontMasters::MetricsNeeded(const TBaseLayer& aLayer) {
  return std::make_unique<TMetricsInstance>(*this, aLayer);
}

// Answers for TVariationMetrics alone; the extended metrics have an interpolator of their own that
// is not asked.
bool TFontMasters::HasVariableMetrics() { return GetInterpolator().HasVariableMetrics(); }

void TFontMasters::ForceInterpolators() {
  GetInterpolator();
  GetInterpolatorEx();
}

TFontMetricsInterpolator& TFontMasters::GetInterpolator() {
  if (!fInterpolator) {
    auto interpolator = std::make_unique<TFontMetricsInterpolator>(fVariationAxes, *this);
    // Prepared before it is stored: if preparation raises, none is kept and the next call starts
    // over.
    interpolator->DoPrepare();
    fInterpolator = std::move(interpolator);
  }
  return *fInterpolator;
}

TFontMetricsExInterpolator& TFontMasters::GetInterpolatorEx() {
  if (!fInterpolatorEx) {
    auto interpolator = std::make_unique<TFontMetricsExInterpolator>(fVariationAxes, *this);
    interpolator->DoPrepare();
    fInterpolatorEx = std::move(interpolator);
  }
  return *fInterpolatorEx;
}

void TFontMasters::InterpolateMetrics(TVariationMetrics& aMetrics, TMetricsExtended& aMetricsEx) {
  // Checked before either record is written, so on this error both keep their values.
  if (fDefaultMaster == nullptr) RaiseFontException("Font metrics cannot be interpolated without a default master");
  GetInterpolator().Generate(aMetrics);
  GetInterpolatorEx().Generate(aMetricsEx);
}

void TFontMasters::InvalidateInstance() {
  // Only discards; the next request prepares new ones from the masters as they are then. Needed
  // after changes to which masters are primary, where they lie or what they hold.
  fInterpolator.reset();
  fInterpolatorEx.reset();
}

void TFontMasters::AddVariationAxis(int32_t aIndex) {
  // Tuple and coordinates are indexed alike by axis, so both get the entry at the same position.
  // This is the master's counterpart to TBaseLayer::AddVariationAxis, which skips masters.
  for (int32_t i = 0; i < Count(); ++i) {
    TFontMaster& master = Items(i);
    if (aIndex < 0) {
      master.fCoordinates->Add(0);
      master.fTuple->Add(0);
    } else {
      master.fCoordinates->Insert(aIndex, 0);
      master.fTuple->Insert(aIndex, 0);
    }
  }
}

void TFontMasters::DeleteVariationAxis(int32_t aIndex) {
  for (int32_t i = 0; i < Count(); ++i) {
    Items(i).fCoordinates->Delete(aIndex);
    Items(i).fTuple->Delete(aIndex);
  }
}

void TFontMasters::MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo) {
  for (int32_t i = 0; i < Count(); ++i) {
    // Both lists make the same move, or a coordinate would end up under another axis than its
    // normalised value.
    MoveMasterEntry(*Items(i).fCoordinates, aIndexFrom, aIndexTo);
    MoveMasterEntry(*Items(i).fTuple, aIndexFrom, aIndexTo);
  }
}

void TFontMasters::RebuildIds() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetItemIndex(i);
}

void TFontMasters::NormalizeCaret() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).NormalizeCaret();
}

void TFontMasters::SortByTags() {
  // Orders by coordinates; names play no part. The default is held as a pointer to the master, so
  // it needs no adjusting, but the item indexes do.
  Sort([](const TFontMaster& a, const TFontMaster& b) {
    return CompareVarCoordinates(a.Coordinates(), b.Coordinates()) < 0;
  });
  RebuildIds();
}

void TFontMasters::ClearSelection() { ClearSelectionFlags(*this); }

void TFontMasters::SyncSelection(TIntegerList& aSelection, bool aToList) {
  RebuildIds();
  SyncSelectionFlags(*this, aSelection, aToList);
}

TFontMaster* TFontMasters::SingleSelected() const {
  TFontMaster* selected = nullptr;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Items(i).Selected()) continue;
    // A second selected master makes the answer null, the same as none at all.
    if (selected != nullptr) return nullptr;
    selected = &Items(i);
  }
  return selected;
}

TCombinedMasterProperties TFontMasters::CalcCombinedProperties() {
  TCombinedMasterProperties result;
  result.Init(fVariationAxes->Used());
  // Lets the ten gasp fields be filled by number in the loop below, in step with GetGasp.
  TCombinedInteger* const gasp[10] = {
      &result.fGaspRange0, &result.fGaspRange1, &result.fGaspRange2, &result.fGaspRange3, &result.fGaspRange4,
      &result.fGaspRange5, &result.fGaspRange6, &result.fGaspRange7, &result.fGaspRange8, &result.fGaspRange9};
  for (int32_t i = 0; i < Count(); ++i) {
    TFontMaster& master = Items(i);
    if (!master.Selected()) continue;
    result.fName.Add(master.fName);
    for (int32_t a = 0; a < fVariationAxes->Count(); ++a) {
      const TVariationAxis& axis = fVariationAxes->Items(a);
      // Coordinates are stored by location index, which need not equal the axis' position in the
      // axis list.
      if (axis.axisUsed) result.AddAxisValue(axis.LocationIndex(), master.Coordinates()[axis.LocationIndex()]);
    }
    // Both flags are collected, so a selection mixing primary and intermediate masters can be told
    // from a uniform one.
    result.fIncludeMetrics.Add(master.IsPrimary());
    result.fInterpolated.Add(!master.IsPrimary());

    // Must live until the end of this round, as m and mx may refer to records it owns. Primary
    // masters are read directly.
    std::unique_ptr<TMetricsInstance> instance;
    if (!master.IsPrimary()) instance = MetricsNeeded(master);
    const TVariationMetrics& m = instance ? instance->Metrics() : master.Metrics();
    const TMetricsExtended& mx = instance ? instance->MetricsEx() : master.MetricsEx();
    result.fTypoAscender.Add(m.TypoAscender());
    result.fTypoDescender.Add(m.TypoDescender());
    result.fTypoLineGap.Add(m.TypoLineGap());
    result.fWinAscent.Add(m.WinAscent());
    result.fWinDescent.Add(m.WinDescent());
    result.fVertTypoAscender.Add(m.VertTypoAscender());
    result.fVertTypoDescender.Add(m.VertTypoDescender());
    result.fVertTypoLineGap.Add(m.VertTypoLineGap());
    // Rise and run enter as one angle, so masters are combined by their slope and not by two
    // separate numbers.
    result.fCaretSlope.Add(SlopeAngleDegrees(m.CaretSlopeRise(), m.CaretSlopeRun()));
    result.fVertCaretSlope.Add(SlopeAngleDegrees(m.VertCaretSlopeRise(), m.VertCaretSlopeRun()));
    result.fCaretOffset.Add(m.CaretOffset());
    result.fVertCaretOffset.Add(m.VertCaretOffset());
    result.fxHeight.Add(m.xHeight());
    result.fCapHeight.Add(m.CapHeight());
    result.fSubscriptXSize.Add(m.SubscriptXSize());
    result.fSubscriptYSize.Add(m.SubscriptYSize());
    result.fSubscriptXOffset.Add(m.SubscriptXOffset());
    result.fSubscriptYOffset.Add(m.SubscriptYOffset());
    result.fSuperscriptXSize.Add(m.SuperscriptXSize());
    result.fSuperscriptYSize.Add(m.SuperscriptYSize());
    result.fSuperscriptXOffset.Add(m.SuperscriptXOffset());
    result.fSuperscriptYOffset.Add(m.SuperscriptYOffset());
    result.fStrikeoutSize.Add(m.StrikeoutSize());
    result.fStrikeoutPosition.Add(m.StrikeoutPosition());
    result.fUnderlineThickness.Add(m.UnderlineThickness());
    result.fUnderlinePosition.Add(m.UnderlinePosition());
    for (int32_t g = 0; g < 10; ++g) gasp[g]->Add(m.GetGasp(g));
    result.fAscender.Add(mx.Ascender());
    result.fDescender.Add(mx.Descender());
    result.fLineGap.Add(mx.LineGap());
    result.fItalicAngle.Add(mx.ItalicAngle());
    // Notes are stored for primary masters only, so others contribute none.
    if (master.IsPrimary()) result.fNote.Add(master.fNote);
  }
  return result;
}

void TFontMasters::LoadFromProjectStream(TStream& aStream) {
  NeedBytes(aStream, 8);
  const int32_t version = ReadInt32(aStream);
  const int32_t count = ReadInt32(aStream);
  // A master takes at least one byte, so a larger count cannot be genuine; a rough bound that
  // catches damaged counts before the loop.
  if (count < 0 || count > aStream.Size() - aStream.Position()) throw EReadError("Invalid number of masters");
  // The masters stay outside the list until all are read, so a damaged stream raises without
  // changing it.
  std::vector<std::unique_ptr<TFontMaster>> read;
  TFontMaster* newDefault = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    auto master = std::make_unique<TFontMaster>(this);
    master->fName = ReadUnicodeString(aStream);
    NeedBytes(aStream, 1);
    master->fLayerType = ReadBoolean(aStream) ? ltPrimaryMaster : ltIntermediateMaster;
    if (version <= 3)
      master->fTuple->LoadFromStreamExOld(aStream);
    else
      master->fTuple->LoadFromStreamEx2(aStream);
    // Streams up to version 4 hold no coordinates; they are derived from the tuple, which needs
    // the variation axes to be loaded already.
    if (version <= 4)
      fVariationAxes->SetCoordinates(*master->fCoordinates, *master->fTuple, true);
    else
      master->fCoordinates->LoadFromStreamLL14(aStream);
    // Three flags and the colour, checked together.
    NeedBytes(aStream, 3 + 4);
    // The pointer stays good when the smart pointer is moved into the list. If several masters
    // carry the flag, the last one counts.
    if (ReadBoolean(aStream)) newDefault = master.get();
    master->fVisible = ReadBoolean(aStream);
    master->SetLocked(ReadBoolean(aStream));
    master->fColor = static_cast<TAlphaColor>(ReadInt32(aStream));
    // Other masters have no metric data in the stream. A version 2 stream has the note but no
    // extended metrics, version 1 neither.
    if (master->IsPrimary()) {
      master->fMetrics->LoadFromProjectStream(aStream);
      if (version >= 3) master->fMetricsEx->LoadFromProjectStream(aStream);
      if (version >= 2) master->fNote = ReadUnicodeString(aStream);
    }
    read.push_back(std::move(master));
  }
  // Appended to the masters already there; the present default stays when no master read is
  // flagged.
  for (auto& master : read) Add(std::move(master));
  if (newDefault != nullptr) fDefaultMaster = newDefault;
  RebuildIds();
  InvalidateInstance();
}

void TFontMasters::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, kMastersStreamVersion);
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    const TFontMaster& master = Items(i);
    WriteUnicodeString(aStream, master.fName);
    // The flag also tells the loader whether metric records and a note follow for this master.
    WriteBoolean(aStream, master.IsPrimary());
    master.fTuple->SaveToStreamEx2(aStream);
    master.fCoordinates->SaveToStreamLL14(aStream);
    // Asks this list, so a master that is not the list's default writes false.
    WriteBoolean(aStream, master.IsDefault());
    WriteBoolean(aStream, master.fVisible);
    WriteBoolean(aStream, master.Locked());
    WriteInt32(aStream, static_cast<int32_t>(master.fColor));
    if (master.IsPrimary()) {
      master.fMetrics->SaveToProjectStream(aStream);
      master.fMetricsEx->SaveToProjectStream(aStream);
      WriteUnicodeString(aStream, master.fNote);
    }
  }
}

void TFontMasters::LoadFromUndoStreamAxis(TStream& aStream) {
  // The stream has no count: it must have been written with as many masters, in the same order, as
  // are here now.
  std::vector<TVarTuple> tuples(static_cast<size_t>(Count()));
  std::vector<TVarCoordinates> coordinates(static_cast<size_t>(Count()));
  for (size_t i = 0; i < tuples.size(); ++i) {
    tuples[i].LoadFromStreamEx2(aStream);
    // Coordinates are not in the stream but derived, so the axes must already be back in the state
    // that belongs to these tuples.
    fVariationAxes->SetCoordinates(coordinates[i], tuples[i], false);
  }
  // Assigned only after every tuple was read, so a short stream leaves all places unchanged.
  for (int32_t i = 0; i < Count(); ++i) {
    Items(i).fTuple->Assign(tuples[static_cast<size_t>(i)]);
    Items(i).fCoordinates->Assign(coordinates[static_cast<size_t>(i)]);
  }
  InvalidateInstance();
}

void TFontMasters::SaveToUndoStreamAxis(TStream& aStream) const {
  for (int32_t i = 0; i < Count(); ++i) Items(i).fTuple->SaveToStreamEx2(aStream);
}

}  // namespace quillane
