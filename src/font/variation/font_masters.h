// The masters of a font: the places of the design space at which the
// designer draws. Glyph layers hang off them and every other place is
// interpolated from them. A primary master carries its own font-wide metric
// values; an intermediate master is drawn like any master but takes its
// metric values from interpolation between the primary masters.
//
// TFontMasters is the font's list, built over the font's axis set. It knows
// the default master (always one of its masters and primary, as long as it
// has masters), hands out the metric values at any place (TMetricsInstance)
// and adds masters where they are needed: at a tuple (ForceMaster), at a
// named location (ForceByLocation) and at every intersection of the axes'
// chosen values (ForceIntersections).
//
// Metric interpolation: the metric values at a place that is no primary
// master come from the enabled primary masters, solved against the default
// master by the two metric interpolators (built on first use, dropped by
// InvalidateInstance).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font/glyph/combined_properties.h"
#include "font/primitives/value_lists.h"
#include "font/variation/base_layer.h"
#include "font/variation/ds_location.h"
#include "font/variation/object_lists.h"
#include "font/variation/variation_region.h"
#include "font/variation/variation_axes.h"
#include "rtl/enum_set.h"
#include "rtl/streams.h"
#include "rtl/types.h"

namespace quillane {

class TFontMasters;
class TFontMetricsInterpolator;
class TFontMetricsExInterpolator;

enum TMasterState : uint8_t { msProcessed };
using TMasterStates = TEnumSet<TMasterState>;

class TFontMaster : public TBaseLayer {
  QUILLANE_CLASS(TFontMaster, TObjectExClass)
 public:
  // Primary, with an empty tuple and coordinates and fresh metric records.
  explicit TFontMaster(TFontMasters* aOwner);
  ~TFontMaster() override;

  TVarTuple& Tuple() const override { return *fTuple; }
  TLayerType LayerType() const override { return fLayerType; }
  std::string Name() const override { return fName; }

  TFontMasters* Owner() const { return fOwner; }
  const std::string& ID() const { return fID; }
  void SetID(std::string aValue) { fID = std::move(aValue); }
  void SetLayerType(TLayerType aValue) { fLayerType = aValue; }
  void SetName(std::string aName) { fName = std::move(aName); }
  // Name := the axis set's display name of the coordinates.
  void SetNameFromCoordinates();
  TVariationMetrics& Metrics() const { return *fMetrics; }
  TMetricsExtended& MetricsEx() const { return *fMetricsEx; }
  // The design-space location: one Single per used axis.
  const TVarCoordinates& Coordinates() const { return *fCoordinates; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool aValue) { fVisible = aValue; }
  // $AARRGGBB.
  TAlphaColor Color() const { return fColor; }
  void SetColor(TAlphaColor aValue) { fColor = aValue; }
  bool Selected() const { return fSelected; }
  void SetSelected(bool aValue) { fSelected = aValue; }
  const std::string& Note() const { return fNote; }
  void SetNote(std::string aValue) { fNote = std::move(aValue); }
  TMasterStates States() const { return fStates; }
  bool MarkedForDeletion() const { return fMarkedForDeletion; }

  // This master is its list's default master.
  bool IsDefault() const;
  bool IsPrimary() const { return fLayerType == ltPrimaryMaster; }

  // Copies the item index, Enabled, the layer type and the name, the two
  // metric records when the copy is now primary, then the note, tuple,
  // coordinates, Visible, Locked and Color. ID, selection, states, deletion
  // mark and owner stay.
  void Assign(const TFontMaster& aSource);
  // -1, 0 or 1: the coordinates first (the count, then the first
  // coordinates that differ by 0.5e-5 or more), then the names ordinally.
  int32_t Compare(const TFontMaster& aMaster) const;

  // The tuple, then the coordinates follow (extrapolation allowed).
  void SetTuple(const TVarTuple& aTuple);
  void RecalcCoordinates();
  // The coordinates, then the tuple follows.
  void SetCoordinates(const TVarCoordinates& aCoordinates);
  void RecalcTuple();

  // Every used axis' coordinate lies within 1e-4 of the location's entry
  // for its tag, or of the axis default when the location has none.
  bool MatchLocation(const TDSLocation& aLocation) const;
  // The palette colour of the master's position (ItemIndex mod 12).
  void ForceColor();
  // An upright primary caret (run 0, rise 1) gets offset 0.
  void NormalizeCaret();
  void MarkForDeletion() { fMarkedForDeletion = true; }
  void MarkProcessed() { fStates.Include(msProcessed); }
  void ResetStates() { fStates.Clear(); }

  // The undo form of one master: its name and its two metric records.
  void LoadFromUndoStream(TStream& aStream);
  void SaveToUndoStream(TStream& aStream) const;

 private:
  friend class TFontMasters;

  TFontMasters* fOwner = nullptr;
  std::string fID;
  TLayerType fLayerType = ltPrimaryMaster;
  std::string fName;
  std::unique_ptr<TVariationMetrics> fMetrics;
  std::unique_ptr<TMetricsExtended> fMetricsEx;
  std::unique_ptr<TVarTuple> fTuple = std::make_unique<TVarTuple>();
  std::unique_ptr<TVarCoordinates> fCoordinates = std::make_unique<TVarCoordinates>();
  bool fVisible = false;
  TAlphaColor fColor = 0;
  bool fSelected = false;
  std::string fNote;
  TMasterStates fStates;
  bool fMarkedForDeletion = false;
};

// The metric values at one layer: a primary master's own records (not
// owned), or interpolated records owned by the instance.
class TMetricsInstance : public TObjectEx {
  QUILLANE_CLASS(TMetricsInstance, TObjectExClass)
 public:
  TMetricsInstance(TFontMasters& aFontMasters, const TBaseLayer& aLayer);
  ~TMetricsInstance() override;
  TMetricsInstance(const TMetricsInstance&) = delete;
  TMetricsInstance& operator=(const TMetricsInstance&) = delete;

  bool OwnsLayer() const { return fOwnsLayer; }
  TVariationMetrics& Metrics() const { return *fMetrics; }
  TMetricsExtended& MetricsEx() const { return *fMetricsEx; }

 private:
  bool fOwnsLayer = false;
  TVariationMetrics* fMetrics = nullptr;
  TMetricsExtended* fMetricsEx = nullptr;
};

// One list of distinct design-space values per used axis.
class TAxesValues : public TOwningObjectList<TSingleList> {};

class TFontMasters : public TOwningObjectList<TFontMaster> {
 public:
  explicit TFontMasters(TVariationAxes* aVariationAxes);
  ~TFontMasters() override;

  TVariationAxes& VariationAxes() const { return *fVariationAxes; }
  TFontMaster* DefaultMaster() const { return fDefaultMaster; }
  // Makes the master primary (without a jump in its metric values), stores
  // it and drops the interpolation. FontException for a master that is not
  // in the list.
  void SetDefaultMaster(TFontMaster* aValue);

  // The common step of every operation that adds a master: a master at the
  // tuple (coordinates following with extrapolation), its metric values
  // interpolated from the masters already there when asked, inserted at
  // aIndex (Count appends).
  TFontMaster& CreateMaster(int32_t aIndex, const TVarTuple& aTuple, bool aInterpolateMetrics);
  // A master at the default location (one 0 per used axis), made the
  // default, selected, unnamed.
  TFontMaster& AddDefault();
  // Appends a master at the tuple with copies of the default master's
  // metric values.
  TFontMaster& AddMaster(const TVarTuple& aTuple);
  // The same at the default master's tuple (FontException without one).
  TFontMaster& AddMaster();
  // A master at the default master's tuple at aIndex, metrics left as made.
  TFontMaster& InsertMaster(int32_t aIndex);

  // The master at the tuple, or a new one with its metric values
  // interpolated from every master there is (primary on an axis,
  // intermediate elsewhere). With aNeutralize the tuple first loses the
  // coordinates that point to a side of an axis without range (aTuple is
  // changed). Made by TFontMasterFinder (the one of the reading open for
  // these masters, if any).
  TFontMaster& ForceMaster(TVarTuple& aTuple, bool aNeutralize);
  // ForceMaster for copies of the tuples in turn, as one reading (an import
  // makes a master per region): the same masters with the same values,
  // found through one index (TFontMasterFinder), their metric values
  // interpolated as ForceMaster does.
  void ForceMasters(const TVarTupleRefs& aTuples, bool aNeutralize);
  // FindByLocation, or a new master (AddMaster) moved to the location's
  // values for the used axes it names and named after it.
  TFontMaster& ForceByLocation(const TDSLocation& aLocation, bool aSameName);
  // Adds an intermediate master at every combination of the axes' values
  // (the given minimum, default and maximum design coordinates and those of
  // the masters) that no master has yet, then makes every master primary.
  void ForceIntersections(const TVarCoordinates& aCoordinatesMin, const TVarCoordinates& aCoordinatesDef,
                          const TVarCoordinates& aCoordinatesMax);
  // Makes the master primary with the metric values it had by
  // interpolation.
  void ForcePrimary(TFontMaster& aFontMaster);
  void ForceIntermediate(TFontMaster& aFontMaster);
  // A primary master's own values replaced by interpolated ones.
  void Reinterpolate(TFontMaster& aFontMaster);
  // Names the master aName, or aName with " (n)" while another master has
  // that name.
  void ForceUniqueName(TFontMaster& aFontMaster, const std::string& aName);
  // Every later master named like an earlier one gets "%s (%d)" of the
  // earlier name and a counter from 1 per earlier master.
  void ForceUniqueNames();
  void ForceColors();

  // Frees the master; the first remaining master becomes the default when
  // it was the default. The last master cannot go while it is the default:
  // EArgumentOutOfRangeException, nothing changed.
  void DeleteMaster(int32_t aIndex);
  // Deletes every master but the default (no renumbering, no invalidation:
  // the caller does both).
  void DeleteNonDefault();
  // Deletes every master; no default master remains.
  void ClearFull();
  // Copies of the source's masters; the default is the copy at the source's
  // default position.
  void Assign(const TFontMasters& aSource);

  // Finders return the first match in list order, or false with nil.
  bool FindByCoordinates(const TVarCoordinates& aCoordinates, TFontMaster*& aFontMaster) const;
  bool FindByTuple(const TVarTuple& aTuple, TFontMaster*& aFontMaster) const;
  bool FindByName(const std::string& aName, TFontMaster*& aFontMaster) const;
  bool FindByID(const std::string& aID, TFontMaster*& aFontMaster) const;
  bool FindByLayer(const TBaseLayer* aLayer, TFontMaster*& aFontMaster) const;
  // Among the masters at the location the first of its name, else (unless
  // aSameName) the first; nil when none qualifies.
  TFontMaster* FindByLocation(const TDSLocation& aLocation, bool aSameName) const;
  // The master after (before) the layer, wrapping round; the first master
  // when the layer is none of them. EArgumentOutOfRangeException when there
  // are no masters.
  TFontMaster& FindNextLayer(const TBaseLayer* aLayer) const;
  TFontMaster& FindPreviousLayer(const TBaseLayer* aLayer) const;

  // The metric values at the layer, for the caller to free.
  std::unique_ptr<TMetricsInstance> MetricsNeeded(const TBaseLayer& aLayer);
  // Some enabled primary master's metric values differ from the default
  // master's.
  bool HasVariableMetrics();
  void ForceInterpolators();
  // The metric interpolators over the current masters, built on first use.
  TFontMetricsInterpolator& GetInterpolator();
  TFontMetricsExInterpolator& GetInterpolatorEx();
  // Fills the records with the values at the tuple they carry.
  void InterpolateMetrics(TVariationMetrics& aMetrics, TMetricsExtended& aMetricsEx);
  // Drops the interpolation, so that the next one sees the current masters.
  void InvalidateInstance();

  // Every master's coordinates and tuple get an entry 0 at aIndex (appended
  // when aIndex < 0), lose or move one; nothing is recomputed.
  void AddVariationAxis(int32_t aIndex);
  void DeleteVariationAxis(int32_t aIndex);
  void MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo);

  void RebuildIds();
  void NormalizeCaret();
  // By coordinates, then renumbered.
  void SortByTags();
  void ClearSelection();
  // Renumbers; with aToList the list receives the positions of the
  // selected masters, otherwise the listed positions become the selection
  // (EArgumentOutOfRangeException for a position outside the list).
  void SyncSelection(TIntegerList& aSelection, bool aToList);
  // The one selected master, or nil.
  TFontMaster* SingleSelected() const;
  TCombinedMasterProperties CalcCombinedProperties();

  // Little-endian project form, version 5: Int32 version, Int32 count, then
  // per master its name, primary flag, tuple, coordinates, default flag,
  // visibility, lock, colour and, for a primary master, its two metric
  // records and note. Loading appends and renumbers; a damaged stream
  // raises EReadError and appends nothing.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;
  // Every master's tuple (Int32 count and Doubles); reading recomputes the
  // coordinates without extrapolation.
  void LoadFromUndoStreamAxis(TStream& aStream);
  void SaveToUndoStreamAxis(TStream& aStream) const;

 private:
  TVariationAxes* fVariationAxes = nullptr;
  TFontMaster* fDefaultMaster = nullptr;
  std::unique_ptr<TFontMetricsInterpolator> fInterpolator;
  std::unique_ptr<TFontMetricsExInterpolator> fInterpolatorEx;
  // Moved by every change of the list (a master added, deleted or moved):
  // what indexes the masters is up to date while it stays.
  TEditGeneration fEdits;

  friend class TFontMasterFinder;
};

// ForceMaster, for one tuple or many in a row, as one reading (a table that
// names the places of many regions, again and again): the masters are found
// by an index of their tuples (TVarTupleIndex), not by a search of the
// list, and the metric values of the new ones come from an interpolation
// kept from one master to the next while it stays what one over every
// master gives (no primary master was added, nothing in it varies, or the
// primary masters all lie on the axes).
// The index and the interpolation are taken again when something else
// changed the list meanwhile (its edit generation moved).
class TFontMasterFinder {
 public:
  explicit TFontMasterFinder(TFontMasters& aMasters);
  ~TFontMasterFinder();
  TFontMasterFinder(const TFontMasterFinder&) = delete;
  TFontMasterFinder& operator=(const TFontMasterFinder&) = delete;

  TFontMaster& ForceMaster(TVarTuple& aTuple, bool aNeutralize);
  // The master FindByTuple gives; nil when none (as of the last Sync).
  TFontMaster* Find(const TVarTuple& aTuple) const;
  // The finder of the reading scope open for these masters, brought up to
  // date; otherwise one made in aLocal.
  static TFontMasterFinder& Use(TFontMasters& aMasters, std::optional<TFontMasterFinder>& aLocal);

 private:
  friend class TMasterReadingScope;

  // Indexes the masters again when the list was edited other than by this
  // finder since it last did.
  void Sync();

  TFontMasters& fMasters;
  TVarTupleIndex fIndex;
  // The master of each tuple in the index.
  std::vector<TFontMaster*> fIndexed;
  // The list's edit generation the index is up to date at.
  bool fSynced = false;
  uint64_t fAt = 0;
  // The metric interpolations of the masters made, prepared when needed.
  std::unique_ptr<TFontMetricsInterpolator> fMetrics;
  std::unique_ptr<TFontMetricsExInterpolator> fMetricsEx;
};

// Opened while a table is read that forces masters one record, anchor or
// caret at a time: the masters are found, and the new ones given their
// metric values, through one finder kept for the whole reading
// (TFontMasterFinder::Use), as if the table's masters were one ForceMasters
// batch, not an index and an interpolation made again for each record. A
// scope for no masters (nullptr) does nothing.
class TMasterReadingScope {
 public:
  explicit TMasterReadingScope(TFontMasters* aMasters);
  ~TMasterReadingScope();
  TMasterReadingScope(const TMasterReadingScope&) = delete;
  TMasterReadingScope& operator=(const TMasterReadingScope&) = delete;

  // The scope open on the calling thread for these masters; nil when none.
  static TMasterReadingScope* For(const TFontMasters* aMasters);

 private:
  friend class TFontMasterFinder;

  TFontMasters* fMasters = nullptr;
  std::unique_ptr<TFontMasterFinder> fFinder;
  TMasterReadingScope* fOuter = nullptr;
};

// The colours ForceColor gives by position.
extern const TAlphaColor cMasterColors[12];

}  // namespace quillane
