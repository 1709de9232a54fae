// Filter instance: settings, page preparation and the page stages.
#include "Q5150FLT/pipeline/filter_instance.h"

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "Q5150FLT/cmm/match.h"
#include "Q5150FLT/icc/profile_file.h"
#include "Q5150FLT/pipeline/world_cache.h"
#include "platform/os/page_memory.h"

namespace q7310::flt::pipeline {

namespace {

// Counts the allocations still allowed by limitBlocksForTesting. A negative value means no limit,
// and allocateBlock counts it down.
std::atomic<int> blockBudget{-1};

using Channels = std::array<tone::ToneTable, 3>;

// The three composed tables (channel after master) of a set of LUTs.
Channels composed(const std::array<PageLut, tone::kChannels>& luts) {
  // Entry 0 is the master table; channel c reads the master first, then table c + 1, so one lookup
  // per byte replaces two.
  Channels out{};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) out[c][v] = luts[c + 1].table[luts[0].table[v]];
  return out;
}

// src and dst may be the same buffer, since each pixel's three bytes are read before any of them
// is written.
void applyTables(const Channels& t, const uint8_t* src, uint8_t* dst, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
    const uint8_t r = src[0], g = src[1], b = src[2];
    dst[0] = t[0][r];
    dst[1] = t[1][g];
    dst[2] = t[2][b];
  }
}

// Curves that are switched off become identity LUTs. Either way, the result is brought to
// orientation (1, 1), so composed() and the color world can use the tables directly.
void loadLuts(std::array<PageLut, tone::kChannels>& luts, bool on, const tone::ToneCurveRecord& curve) {
  for (int c = 0; c < tone::kChannels; ++c) {
    if (on) {
      luts[c].xOrientation = luts[c].yOrientation = curve.orientation;
      luts[c].table = curve.table[c];
    } else {
      luts[c] = PageLut{};
    }
    normaliseLut(luts[c]);
  }
}

// An RGB profile, open; nullopt (closed again) otherwise.
std::optional<os::FileHandle> openRgbProfile(const std::string& path) {
  // Opens the file, reads the header and compares the color-space field at offset 16. If the
  // header cannot be read, space stays 0 for the comparison, and a profile that fails the test is
  // closed before returning.
  if (path.empty()) return std::nullopt;
  auto file = icc::openProfile(path);
  if (!file) return std::nullopt;
  std::array<uint8_t, icc::kHeaderSize> header{};
  uint32_t space = 0;
  if (icc::readHeader(*file, header)) std::memcpy(&space, header.data() + 16, 4);
  if (space != icc::kSigRgb) {
    icc::closeProfile(*file);
    return std::nullopt;
  }
  return file;
}

// Used only as a check: the handle is closed again at once.
bool isRgbProfile(const char* path) {
  auto file = openRgbProfile(path);
  if (!file) return false;
  icc::closeProfile(*file);
  return true;
}

}  // namespace

void normaliseLut(PageLut& lut) {
  // When both orientations are off, reverseAndInvert reworks the table. When only y is off, the
  // output values flip, so 0 becomes 255. The orientations are then marked (1, 1), so a second
  // call changes nothing.
  if (lut.xOrientation != 1 && lut.yOrientation != 1) {
    tone::reverseAndInvert(lut.table);
  } else if (lut.yOrientation != 1) {
    for (auto& v : lut.table) v = static_cast<uint8_t>(255 - v);
  }
  lut.xOrientation = lut.yOrientation = 1;
}

// Every block carries its size in front. Large blocks (a page's band) come
// from the system's page memory, in huge pages where it has them, and the
// last one released is kept for the next page: a fresh band from the heap
// costs a page fault for each 4 KB the engine writes, more than matching.
// The kept block goes with the engine's library or for a larger one.
constexpr size_t kBlockHeader = 16;  // keeps the caller's bytes 16-byte aligned
constexpr size_t kKeptBlockMinimum = size_t{1} << 20;

void freeBase(uint8_t* base);

// Holds the single kept large block. The lock guards base and capacity, and the destructor
// releases the block when the static object goes away.
struct SpareBlock {
  std::mutex lock;
  uint8_t* base = nullptr;  // with its header
  size_t capacity = 0;      // bytes after the header
  ~SpareBlock() { freeBase(base); }
};

SpareBlock& spare() {
  static SpareBlock s;
  return s;
}

// The first size_t of the header stores the usable size, which both freeBase and the reuse test
// read.
size_t& sizeField(uint8_t* base) { return *reinterpret_cast<size_t*>(base); }

void freeBase(uint8_t* base) {
  if (base == nullptr) return;
  const size_t bytes = sizeField(base);
  // The size selects the same source the block came from in allocateBlock: page memory for 1 MB or
  // more, and the C heap otherwise.
  if (bytes >= kKeptBlockMinimum) {
    os::freePages(base, bytes + kBlockHeader);
  } else {
    std::free(base);
  }
}

uint8_t* allocateBlock(size_t bytes, bool zeroed) {
  // A compare-exchange decrements the budget without a lock. A failed exchange reloads budget and
  // retries, and a budget of 0 refuses the allocation. A negative budget skips the loop entirely.
  int budget = blockBudget.load();
  while (budget >= 0) {
    if (budget == 0) return nullptr;
    if (blockBudget.compare_exchange_weak(budget, budget - 1)) break;
  }
  // A zero-byte request still gets a distinct block with a header.
  if (bytes == 0) bytes = 1;
  // Keeps the header addition from wrapping.
  if (bytes > SIZE_MAX - kBlockHeader) return nullptr;
  uint8_t* base = nullptr;
  if (bytes >= kKeptBlockMinimum) {
    SpareBlock& s = spare();
    std::lock_guard guard(s.lock);
    // Taken when it fits and is not more than twice as large as needed.
    if (s.base != nullptr && s.capacity >= bytes && s.capacity / 2 <= bytes) {
      // For example, a kept 4 MB block serves a 3 MB request but not a 1.5 MB one, since half of 4
      // MB exceeds 1.5 MB.
      base = s.base;
      s.base = nullptr;
      s.capacity = 0;
    }
  }
  if (base != nullptr) {
    // The size field still holds the kept block's capacity. The zeroing therefore covers the whole
    // block, and the later free returns exactly what was allocated.
    if (zeroed) std::memset(base + kBlockHeader, 0, sizeField(base));
    return base + kBlockHeader;
  }
  if (bytes >= kKeptBlockMinimum) {
    // The header is part of the page allocation, so freePages later receives bytes + kBlockHeader.
    base = static_cast<uint8_t*>(os::allocatePages(bytes + kBlockHeader));  // zero-filled
  } else {
    base = static_cast<uint8_t*>(zeroed ? std::calloc(bytes + kBlockHeader, 1) : std::malloc(bytes + kBlockHeader));
  }
  if (base == nullptr) return nullptr;
  // Records the requested size, not the padded one; freeBase adds the header back.
  sizeField(base) = bytes;
  return base + kBlockHeader;
}

void releaseBlock(void* block) {
  if (block == nullptr) return;
  uint8_t* base = static_cast<uint8_t*>(block) - kBlockHeader;
  const size_t bytes = sizeField(base);
  if (bytes >= kKeptBlockMinimum) {
    SpareBlock& s = spare();
    std::lock_guard guard(s.lock);
    // The larger block is kept. If this block is at least as large as the kept one, the two swap
    // and the old one (possibly null) is freed below; otherwise this block itself is freed. The
    // guard ends before freeBase runs, so freeing happens outside the lock.
    if (s.capacity <= bytes) std::swap(base, s.base), s.capacity = bytes;
  }
  freeBase(base);
}

void limitBlocksForTesting(int count) { blockBudget.store(count); }

std::unique_ptr<FilterInstance> FilterInstance::open(const OpenOptions& options, uint16_t& error) {
  // nothrow new turns an allocation failure into error code 1000 instead of an exception.
  std::unique_ptr<FilterInstance> inst(new (std::nothrow) FilterInstance(options));
  if (!inst) {
    error = kErrorMemory;
    return nullptr;
  }
  inst->resetToDefaults();
  if (options.caskAtOpen) {
    inst->preference_.caskEnabled = 1;
    // On a Cask load failure, inst is destroyed on return, and its destructor unloads Cask and
    // releases the other members.
    if (!inst->cask_.load(options.engineDirectory)) {
      error = kErrorCask;
      return nullptr;
    }
  }
  error = kOk;
  return inst;
}

FilterInstance::~FilterInstance() {
  releaseMtf();
  releaseWorld();
  cask_.unload();
}

void FilterInstance::resetToDefaults() {
  // The Cask flag comes from the open options, not from defaultPreference, so a reset keeps the
  // choice made at open.
  const bool cask = options_.caskAtOpen;
  preference_ = defaultPreference(options_.engineDirectory);
  preference_.caskEnabled = cask ? 1 : 0;
  // The page LUTs go back to identity; initPage reloads them from the preference.
  for (auto* luts : {&inputLuts_, &outputLuts_}) luts->fill(PageLut{});
  swap_ = 0;
}

uint16_t FilterInstance::setToneCurve(bool output, uint8_t enable, const uint8_t* const tables[4]) {
  uint32_t& on = output ? preference_.outputCurveEnabled : preference_.inputCurveEnabled;
  tone::ToneCurveRecord& curve = output ? preference_.outputCurve : preference_.inputCurve;
  // The flag is cleared first, so a disabling call or any rejected argument leaves the curve off.
  // The tables are copied only after all four pointers have been checked.
  on = 0;
  if (enable != 1) return kOk;
  for (int c = 0; c < 4; ++c)
    if (!tables[c]) return kErrorArgument;
  for (int c = 0; c < 4; ++c) {
    std::memcpy(curve.table[c].data(), tables[c], 256);
    curve.mode[c] = tone::kModeTable;
    curve.pointCount[c] = 0;
  }
  on = 1;
  return kOk;
}

uint16_t FilterInstance::setMtf(uint8_t enable, const int32_t* coef9, int32_t scale) {
  // The flag is cleared first, so a rejected kernel leaves MTF off and the previous kernel
  // unchanged.
  preference_.mtfEnabled = 0;
  if (enable != 1) return kOk;
  if (!coef9 || scale < mtf::kMinScale || scale > mtf::kMaxScale) return kErrorArgument;
  for (int i = 0; i < 9; ++i)
    if (coef9[i] < -mtf::kMaxCoefficient || coef9[i] > mtf::kMaxCoefficient) return kErrorArgument;
  mtf::MtfKernel k;
  // Read five to a row, these indices are the middle three entries of rows 1 to 3. The nine
  // coefficients thus fill the centre 3 × 3, and all other entries keep MtfKernel's initial
  // values.
  static constexpr int kInner[9] = {6, 7, 8, 11, 12, 13, 16, 17, 18};
  for (int i = 0; i < 9; ++i) k.coefficients[kInner[i]] = coef9[i];
  k.scale = scale;
  preference_.kernel = k;
  preference_.mtfEnabled = 1;
  return kOk;
}

uint16_t FilterInstance::setIccProfile(uint8_t enable, const char* inputProfile, const char* outputProfile,
                                       uint16_t intent) {
  preference_.iccEnabled = 0;
  if (enable != 1) return kOk;
  if (!inputProfile || !outputProfile || intent > 2) return kErrorArgument;
  // Each path must leave room for its terminator within a field of kPathField bytes.
  if (std::strlen(inputProfile) >= kPathField || std::strlen(outputProfile) >= kPathField) return kErrorArgument;
  // Both files are checked before either path is stored, so a rejection changes nothing except the
  // cleared enable flag.
  if (!isRgbProfile(inputProfile) || !isRgbProfile(outputProfile)) return kErrorArgument;
  setFieldText(preference_.inputProfile, inputProfile);
  setFieldText(preference_.outputProfile, outputProfile);
  preference_.intent = intent;
  preference_.iccEnabled = 1;
  return kOk;
}

uint16_t FilterInstance::preference(uint16_t mode, uint16_t item, void* data, uint32_t* size) {
  auto answerSize = [size](uint32_t v) {
    if (size) *size = v;
  };
  switch (mode) {
    case 0:
      resetToDefaults();
      answerSize(0);
      return kOk;
    case 1: {
      // The decoded block replaces the whole preference only after its size and signature match;
      // otherwise preference_ is left unchanged.
      if (!data || !size || *size != kPreferenceSize) return kErrorArgument;
      auto bytes = std::span<const uint8_t, kPreferenceSize>(static_cast<const uint8_t*>(data), kPreferenceSize);
      FilterPreference incoming = decodePreference(bytes);
      if (incoming.size != kPreferenceSize || incoming.signature != kPreferenceSignature) return kErrorPreference;
      preference_ = incoming;
      return kOk;
    }
    case 2:
      if (!size) return kErrorArgument;
      // A null buffer is a request for the size only.
      if (!data) {
        *size = kPreferenceSize;
        return kOk;
      }
      if (*size != kPreferenceSize) {
        *size = 0;
        return kErrorArgument;
      }
      // The size and signature are stamped before encoding, so a block written here passes the
      // mode 1 check.
      preference_.size = kPreferenceSize;
      preference_.signature = kPreferenceSignature;
      encodePreference(preference_, std::span<uint8_t, kPreferenceSize>(static_cast<uint8_t*>(data), kPreferenceSize));
      return kOk;
    case 4:
    case 5: {
      answerSize(0);
      // Mode 4 enables and mode 5 disables one stage; items 1 to 4 are the input curve, output
      // curve, ICC and MTF.
      const uint32_t on = mode == 4 ? 1 : 0;
      switch (item) {
        case 1: preference_.inputCurveEnabled = on; return kOk;
        case 2: preference_.outputCurveEnabled = on; return kOk;
        case 3: preference_.iccEnabled = on; return kOk;
        case 4: preference_.mtfEnabled = on; return kOk;
        default: return kErrorArgument;
      }
    }
    default:
      // Mode 3 (the settings dialogs) is not available in this build.
      answerSize(0);
      return kErrorArgument;
  }
}

void FilterInstance::releaseMtf() {
  // releaseBlock ignores null, so repeated calls have no further effect.
  releaseBlock(mtfBuffer_);
  mtfBuffer_ = nullptr;
}

void FilterInstance::releaseWorld() { world_.reset(); }

uint16_t FilterInstance::buildColorWorld() {
  const std::string inputPath = fieldText(preference_.inputProfile);
  if (inputPath.empty()) return kErrorArgument;
  auto input = openRgbProfile(inputPath);
  if (!input) return kErrorProfile;
  auto output = openRgbProfile(fieldText(preference_.outputProfile));
  if (!output) {
    icc::closeProfile(*input);
    return kErrorProfile;
  }
  // An out-of-range intent from a loaded preference falls back to 0.
  const uint32_t intent = preference_.intent <= 2 ? preference_.intent : 0;
  std::array<uint8_t, cmm::kToneTableSize> curves{};
  const uint8_t* outputTone = nullptr;
  // outputLuts_ must already have been loaded and normalised by initPage. When a world exists,
  // process applies the output curve only through the world, never as a separate step.
  if (preference_.outputCurveEnabled) {
    for (int c = 0; c < tone::kChannels; ++c) std::memcpy(curves.data() + 256 * c, outputLuts_[c].table.data(), 256);
    outputTone = curves.data();
  }
  try {
    // A world of the same profile bytes, intent and tone is taken as it is.
    std::optional<WorldKey> key;
    auto inputBytes = profileBytes(*input);
    auto outputBytes = profileBytes(*output);
    // Without both profiles' bytes no key is made. The world is still built, but it is neither
    // looked up nor kept.
    if (inputBytes && outputBytes) {
      key = WorldKey{std::move(*inputBytes), std::move(*outputBytes), intent, {}};
      if (outputTone) key->outputTone.assign(curves.begin(), curves.end());
      world_ = WorldCache::find(*key);
    }
    if (!world_) {
      world_ = shareWorld(cmm::createColorWorld(intent, *input, nullptr, *output, outputTone));
      if (world_ && key) WorldCache::keep(std::move(*key), world_);
    }
  } catch (...) {
    // Any exception, such as a failed allocation for the key vectors, leaves no world. The
    // profiles are closed below on every path.
    world_.reset();
  }
  icc::closeProfile(*input);
  icc::closeProfile(*output);
  return world_ ? kOk : kErrorMemory;
}

uint16_t FilterInstance::initPage(uint32_t width, uint32_t height, uint32_t swap) {
  // A zero size is refused before any state changes.
  if (width == 0 || height == 0) return kErrorArgument;
  width_ = width;
  height_ = height;
  swap_ = swap;
  // The order matters here. The MTF buffer is replaced first, and the LUTs are loaded before
  // buildColorWorld reads outputLuts_. A world failure also releases the MTF buffer, so the
  // instance holds nothing for a page that failed.
  releaseMtf();
  if (preference_.mtfEnabled) {
    const size_t stride = mtf::lineStride(width);
    mtfBuffer_ = allocateBlock(stride * mtf::kLineBuffers);
    if (!mtfBuffer_) {
      // An allocation failure here also drops the previous page's world.
      releaseWorld();
      return kErrorMemory;
    }
    mtf_.setup(preference_.kernel, width, height, std::span(mtfBuffer_, stride * mtf::kLineBuffers));
  }
  releaseWorld();
  loadLuts(inputLuts_, preference_.inputCurveEnabled != 0, preference_.inputCurve);
  loadLuts(outputLuts_, preference_.outputCurveEnabled != 0, preference_.outputCurve);
  if (preference_.iccEnabled) {
    if (uint16_t error = buildColorWorld(); error != kOk) {
      releaseMtf();
      return error;
    }
  }
  return kOk;
}

uint16_t FilterInstance::startPage() {
  if (width_ == 0 || height_ == 0) return kErrorArgument;
  if (preference_.mtfEnabled && mtfBuffer_) mtf_.reset();
  if (preference_.caskEnabled && cask_.loaded()) cask_.startPage(width_);
  return kOk;
}

uint16_t FilterInstance::process(uint8_t* src, uint32_t lines, uint8_t** band, uint32_t* outLines) {
  auto fail = [outLines](uint16_t error) {
    if (outLines) *outLines = 0;
    return error;
  };
  if (!band || !outLines || !src || lines == 0 || width_ == 0) return fail(kErrorArgument);
  // The band holds two lines beyond the input lines. For example, width 1000 and 64 lines give
  // 3000-byte lines and a 198000-byte band.
  const size_t lineBytes = size_t{width_} * 3;
  const size_t bandBytes = (size_t{lines} + 2) * lineBytes;
  const size_t pixels = size_t{lines} * width_;

  // Swap 1 exchanges the first and third bytes of each pixel in the caller's own buffer; the input
  // curve then writes into src as well.
  if (swap_ == 1)
    for (size_t i = 0; i < pixels; ++i) std::swap(src[3 * i], src[3 * i + 2]);
  if (preference_.inputCurveEnabled) applyTables(composed(inputLuts_), src, src, pixels);

  bool allocated = false;
  // A band passed in by the caller is reused as it is. Only a band allocated here is released on
  // the failure paths below.
  if (!*band) {
    // Every byte is written below: the lines, then zeros after them.
    *band = allocateBlock(bandBytes, false);
    if (!*band) return fail(kErrorMemory);
    allocated = true;
  }
  uint8_t* out = *band;
  const uint8_t* current = src;
  uint32_t n = lines;
  const bool mtfRan = preference_.mtfEnabled && mtfBuffer_;
  if (mtfRan) {
    n = mtf_.filter(src, lines, out);
    // When no lines are finished yet, an allocated band is released, a caller's band is cleared,
    // and the call succeeds with 0 lines.
    if (n == 0) {
      if (allocated) {
        releaseBlock(*band);
        *band = nullptr;
      } else {
        std::memset(out, 0, bandBytes);
      }
      *outLines = 0;
      return kOk;
    }
    // After MTF, the band is both the source and the destination of the later stages, which then
    // work in place.
    current = out;
  }

  if (preference_.iccEnabled && world_) {
    cmm::MapView in, to;
    in.width = to.width = width_;
    in.height = to.height = n;
    in.components = world_->header.inputChannels;
    in.rowBytes = width_ * in.components;
    in.planes[0] = const_cast<uint8_t*>(current);
    to.components = world_->header.outputChannels;
    to.rowBytes = width_ * to.components;
    to.planes[0] = out;
    // The world must take and give three components. A failed match leaves a caller's band as it
    // is but still reports failure.
    if (in.components != 3 || to.components != 3 || cmm::match(*world_, in, to) != 0) {
      // The band would hold unmatched pixels: say so rather than pass them on.
      if (allocated) {
        releaseBlock(*band);
        *band = nullptr;
      }
      return fail(kErrorMemory);
    }
  } else if (preference_.outputCurveEnabled) {
    applyTables(composed(outputLuts_), current, out, size_t{n} * width_);
  } else if (!mtfRan) {
    std::memcpy(out, src, size_t{n} * lineBytes);
  }
  // The band past the lines is clear, as if it had been cleared first; a
  // caller's own band keeps its bytes there unless the MTF stage ran.
  if (allocated || mtfRan) std::memset(out + size_t{n} * lineBytes, 0, bandBytes - size_t{n} * lineBytes);
  *outLines = n;
  // Cask sees only the n finished lines, after all other stages have run.
  if (preference_.caskEnabled && cask_.loaded()) cask_.filter(std::span(out, size_t{n} * lineBytes));
  return kOk;
}

void FilterInstance::freePage() {
  releaseMtf();
  releaseWorld();
}

}  // namespace q7310::flt::pipeline
