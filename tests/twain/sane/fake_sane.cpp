/*
 * Implements the scripted SANE device. Options are heap records whose descriptors point into the
 * records' own strings and vectors; the entry points index them from 1, with option 0 as the
 * count. Pages queue in a deque: Start moves the front page into current_, and Read serves its
 * frames chunk by chunk. Cancel increments a counter, drops the current page and wakes any Start
 * or Read waiting for that counter to change. mutex_ guards the queue, the current page, the read
 * position and the counters; option set-up and Control run without taking it.
 */
#include "tests/twain/sane/fake_sane.h"

#include <sane/saneopts.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace sanetest {

// Descriptor name, title and constraint pointers aim at this record's own members, so a record
// must stay where it is; options_ holds unique_ptrs so vector growth never moves one.
struct FakeSane::Option {
    SANE_Option_Descriptor d{};
    std::string name;
    std::vector<SANE_Word> wordList;      // count first, as SANE keeps it
    std::vector<std::string> texts;
    std::vector<SANE_String_Const> strings;  // into texts, null-ended
    SANE_Range range{};
    SANE_Word word = 0;
    std::string text;
};

namespace {

// Fixed options store SANE_FIX of the value; others round to the nearest integer, so 2.6 becomes
// 3.
SANE_Word ToWord(SANE_Value_Type type, double value) {
    return type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lrint(value));
}

double FromWord(SANE_Value_Type type, SANE_Word word) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// The fake ignores the handle it is passed, so one fixed non-null value serves every Open.
SANE_Handle kHandle = reinterpret_cast<SANE_Handle>(uintptr_t(0x5a4e));

}  // namespace

// Line length derives from format and depth: RGB at depth 8 and width 10 needs 10 x 3 x 1 = 30
// bytes, while depth 1 packs bits, so width 10 needs (10 + 7) / 8 = 2 and ignores samples.
FakeFrame MakeFrame(SANE_Frame format, int depth, int width, int lines, int seed, int bytesPerLine,
                    bool lastFrame) {
    const int samples = format == SANE_FRAME_RGB ? 3 : 1;
    const int needed = depth == 1 ? (width + 7) / 8 : width * samples * (depth / 8);
    FakeFrame frame;
    frame.parameters = SANE_Parameters{format, lastFrame ? SANE_TRUE : SANE_FALSE,
                                       bytesPerLine > 0 ? bytesPerLine : needed, width, lines, depth};
    // Negative line counts give no bytes; a bytesPerLine above what's needed makes every line
    // carry that padding.
    frame.bytes.resize(size_t(frame.parameters.bytes_per_line) * size_t(std::max(lines, 0)));
    for (size_t i = 0; i < frame.bytes.size(); ++i) frame.bytes[i] = uint8_t((i * 7 + size_t(seed)) & 0xff);
    return frame;
}

// Options are created in this order, so SANE sees them as indices 1 to 7 until Remove shifts later
// ones down.
FakeSane::FakeSane() {
    device_ = SANE_Device{"fake:0", "Veltrane", "Fake flatbed", "flatbed scanner"};
    SetStrings(SANE_NAME_SCAN_MODE, {"Lineart", "Gray", "Color"}, "Gray");
    SetWordList(SANE_NAME_BIT_DEPTH, SANE_TYPE_INT, SANE_UNIT_BIT, {1, 8, 16}, 8);
    SetRange(SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_INT, SANE_UNIT_DPI, 75, 600, 25, 150);
    SetRange(SANE_NAME_SCAN_TL_X, SANE_TYPE_FIXED, SANE_UNIT_MM, 0, 215, 0, 0);
    SetRange(SANE_NAME_SCAN_TL_Y, SANE_TYPE_FIXED, SANE_UNIT_MM, 0, 297, 0, 0);
    SetRange(SANE_NAME_SCAN_BR_X, SANE_TYPE_FIXED, SANE_UNIT_MM, 0, 215, 0, 215);
    SetRange(SANE_NAME_SCAN_BR_Y, SANE_TYPE_FIXED, SANE_UNIT_MM, 0, 297, 0, 297);
    SetStrings(SANE_NAME_SCAN_SOURCE, {"Flatbed", "ADF"}, "Flatbed");
}

FakeSane::~FakeSane() = default;

// Linear search by name; the first match wins.
FakeSane::Option* FakeSane::Find(const std::string& name) const {
    for (const auto& option : options_)
        if (option->name == name) return option.get();
    return nullptr;
}

// A name already present keeps its position and index, but its descriptor is rebuilt, which drops
// any caps set by SetCaps or SetActive.
FakeSane::Option& FakeSane::Make(const std::string& name, SANE_Value_Type type, SANE_Unit unit) {
    Option* option = Find(name);
    if (!option) {
        options_.push_back(std::make_unique<Option>());
        option = options_.back().get();
        option->name = name;
    }
    option->d = SANE_Option_Descriptor{};
    // Points into the record's own name, which is never changed after creation.
    option->d.name = option->name.c_str();
    option->d.title = option->name.c_str();
    option->d.desc = "";
    option->d.type = type;
    option->d.unit = unit;
    option->d.size = sizeof(SANE_Word);
    option->d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    return *option;
}

// texts is replaced before strings is refilled, so every pointer refers to the new texts; current
// is not checked against the list.
void FakeSane::SetStrings(const std::string& name, std::vector<std::string> values, const std::string& current) {
    Option& option = Make(name, SANE_TYPE_STRING, SANE_UNIT_NONE);
    option.texts = std::move(values);
    option.strings.clear();
    size_t longest = 0;
    for (const std::string& t : option.texts) {
        option.strings.push_back(t.c_str());
        longest = std::max(longest, t.size());
    }
    option.strings.push_back(nullptr);
    // Room for the longest choice and its terminator: "Lineart", "Gray" and "Color" give 8.
    option.d.size = SANE_Int(longest + 1);
    option.d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    option.d.constraint.string_list = option.strings.data();
    option.text = current;
}

void FakeSane::SetWordList(const std::string& name, SANE_Value_Type type, SANE_Unit unit, std::vector<double> values,
                           double current) {
    Option& option = Make(name, type, unit);
    // SANE's word list leads with its length, so {1, 8, 16} is stored as {3, 1, 8, 16}.
    option.wordList = {SANE_Word(values.size())};
    for (double v : values) option.wordList.push_back(ToWord(type, v));
    option.d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
    option.d.constraint.word_list = option.wordList.data();
    option.word = ToWord(type, current);
}

void FakeSane::SetRange(const std::string& name, SANE_Value_Type type, SANE_Unit unit, double min, double max,
                        double quant, double current) {
    Option& option = Make(name, type, unit);
    option.range = SANE_Range{ToWord(type, min), ToWord(type, max), ToWord(type, quant)};
    option.d.constraint_type = SANE_CONSTRAINT_RANGE;
    // Points at the record's own range, which lives as long as the option.
    option.d.constraint.range = &option.range;
    option.word = ToWord(type, current);
}

void FakeSane::SetPlain(const std::string& name, SANE_Value_Type type, double current) {
    Option& option = Make(name, type, SANE_UNIT_NONE);
    option.d.constraint_type = SANE_CONSTRAINT_NONE;
    option.word = ToWord(type, current);
}

// Replaces all of an option's bits; an unknown name is ignored, as it is in SetActive.
void FakeSane::SetCaps(const std::string& name, SANE_Int caps) {
    if (Option* option = Find(name)) option->d.cap = caps;
}

// Options after the removed one move down one index.
void FakeSane::Remove(const std::string& name) {
    std::erase_if(options_, [&](const auto& option) { return option->name == name; });
}

void FakeSane::SetActive(const std::string& name, bool active) {
    if (Option* option = Find(name)) {
        if (active) option->d.cap &= ~SANE_CAP_INACTIVE;
        else option->d.cap |= SANE_CAP_INACTIVE;
    }
}

// A missing option reads as "", and in NumberOf as -1.
std::string FakeSane::TextOf(const std::string& name) const {
    const Option* option = Find(name);
    return option ? option->text : "";
}

double FakeSane::NumberOf(const std::string& name) const {
    const Option* option = Find(name);
    return option ? FromWord(option->d.type, option->word) : -1;
}

// Records the cancel count now, so a page with startsAfterCancel waits for a cancel made after it
// was queued.
void FakeSane::AddPage(FakePage page) {
    std::lock_guard lock(mutex_);
    page.cancelsBefore = cancels_;
    pages_.push_back(std::move(page));
}

int FakeSane::Cancels() const {
    std::lock_guard lock(mutex_);
    return cancels_;
}

int FakeSane::OpenHandles() const {
    std::lock_guard lock(mutex_);
    return openHandles_;
}

SANE_Status FakeSane::GetDevices(const SANE_Device*** list) {
    *list = deviceList_;
    return SANE_STATUS_GOOD;
}

// Only the device's own name opens; each Open adds to openHandles_ and each Close subtracts, so a
// test can check that they balance.
SANE_Status FakeSane::Open(const char* name, SANE_Handle* handle) {
    if (std::string(name) != device_.name) return SANE_STATUS_INVAL;
    std::lock_guard lock(mutex_);
    ++openHandles_;
    *handle = kHandle;
    return SANE_STATUS_GOOD;
}

void FakeSane::Close(SANE_Handle) {
    std::lock_guard lock(mutex_);
    --openHandles_;
}

// Option 0 is a static count descriptor; 1 to size map to options_[option - 1], and anything else
// gives null.
const SANE_Option_Descriptor* FakeSane::Descriptor(SANE_Handle, SANE_Int option) {
    static SANE_Option_Descriptor count{SANE_NAME_NUM_OPTIONS, "", "", SANE_TYPE_INT, SANE_UNIT_NONE,
                                        sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {}};
    if (option == 0) return &count;
    if (option < 0 || size_t(option) > options_.size()) return nullptr;
    return &options_[size_t(option) - 1]->d;
}

SANE_Status FakeSane::Control(SANE_Handle, SANE_Int index, SANE_Action action, void* value, SANE_Int* info) {
    if (info) *info = 0;
    // Option 0 is read-only and counts itself: seven options answer 8.
    if (index == 0) {
        if (action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
        *static_cast<SANE_Word*>(value) = SANE_Word(options_.size() + 1);
        return SANE_STATUS_GOOD;
    }
    if (index < 0 || size_t(index) > options_.size()) return SANE_STATUS_INVAL;
    Option& option = *options_[size_t(index) - 1];
    const bool text = option.d.type == SANE_TYPE_STRING;
    if (action == SANE_ACTION_GET_VALUE) {
        // The caller's buffer receives the whole current text.
        if (text) std::strcpy(static_cast<char*>(value), option.text.c_str());
        else *static_cast<SANE_Word*>(value) = option.word;
        return SANE_STATUS_GOOD;
    }
    // Only get and set are supported; automatic setting and any other action answer UNSUPPORTED.
    if (action != SANE_ACTION_SET_VALUE) return SANE_STATUS_UNSUPPORTED;
    if (text) {
        const std::string asked(static_cast<const char*>(value));
        if (std::find(option.texts.begin(), option.texts.end(), asked) == option.texts.end()) return SANE_STATUS_INVAL;
        option.text = asked;
        // onSet runs only when the caller passed info, since its result is OR-ed into it.
        if (onSet && info) *info |= onSet(*this, option.name);
        return SANE_STATUS_GOOD;
    }
    const SANE_Word word = *static_cast<const SANE_Word*>(value);
    // Only min and max are enforced; quant is not checked, so 100 passes on the 75 to 600 step 25
    // resolution.
    if (option.d.constraint_type == SANE_CONSTRAINT_RANGE && (word < option.range.min || word > option.range.max))
        return SANE_STATUS_INVAL;
    // begin() + 1 skips the leading count, so 3 is rejected by {3, 1, 8, 16}.
    if (option.d.constraint_type == SANE_CONSTRAINT_WORD_LIST &&
        std::find(option.wordList.begin() + 1, option.wordList.end(), word) == option.wordList.end())
        return SANE_STATUS_INVAL;
    option.word = word;
    if (onSet && info) *info |= onSet(*this, option.name);
    return SANE_STATUS_GOOD;
}

// The page being scanned, or else the next queued one, so parameters can be asked before Start;
// with neither, or with no frames, a fixed 10 x 10 8-bit gray answer is given.
SANE_Status FakeSane::Parameters(SANE_Handle, SANE_Parameters* parameters) {
    std::lock_guard lock(mutex_);
    const FakePage* page = current_ ? current_.get() : pages_.empty() ? nullptr : &pages_.front();
    if (!page || page->frames.empty()) {
        *parameters = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 10, 8};
        return SANE_STATUS_GOOD;
    }
    *parameters = page->frames[std::min(frame_, page->frames.size() - 1)].parameters;
    return SANE_STATUS_GOOD;
}

SANE_Status FakeSane::Start(SANE_Handle) {
    std::unique_lock lock(mutex_);
    // A further Start moves to the next frame only while a page is being scanned and frames
    // remain; Cancel clears frameStarted_, so after it, Start takes a new page.
    if (current_ && frameStarted_ && frame_ + 1 < current_->frames.size()) {
        ++frame_;  // the next frame of a multi-frame page
        offset_ = 0;
        return SANE_STATUS_GOOD;
    }
    current_.reset();
    if (pages_.empty()) return SANE_STATUS_NO_DOCS;
    if (pages_.front().startsAfterCancel) {
        const int seen = pages_.front().cancelsBefore;
        // If a cancel already came after the page was queued, the wait returns at once.
        cancelled_.wait(lock, [&] { return cancels_ != seen; });
    }
    current_ = std::make_unique<FakePage>(std::move(pages_.front()));
    pages_.pop_front();
    frame_ = offset_ = 0;
    frameStarted_ = true;
    const SANE_Status status = current_->startStatus;
    // A failed start still uses up the page, and Read then answers CANCELLED.
    if (status != SANE_STATUS_GOOD) current_.reset();
    return status;
}

SANE_Status FakeSane::Read(SANE_Handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    std::unique_lock lock(mutex_);
    *length = 0;
    // No page after Cancel, after a failed start or before any Start.
    if (!current_) return SANE_STATUS_CANCELLED;
    const FakePage& page = *current_;
    const FakeFrame& frame = page.frames[frame_];
    const bool lastFrame = frame_ + 1 == page.frames.size();
    // failAfter caps only the last frame; earlier frames are served in full.
    const size_t stop = lastFrame ? std::min(page.failAfter, frame.bytes.size()) : frame.bytes.size();
    if (offset_ >= stop) {
        if (lastFrame && page.stall) {
            const int seen = cancels_;
            cancelled_.wait(lock, [&] { return cancels_ != seen; });
            return SANE_STATUS_CANCELLED;
        }
        // failAfter equal to the frame's size still gives failStatus once the data runs out; only
        // a failAfter beyond the data, such as the SIZE_MAX default, ends in EOF.
        if (lastFrame && page.failAfter <= frame.bytes.size()) return page.failStatus;
        return SANE_STATUS_EOF;
    }
    // The smallest of the caller's room, the bytes left before stop and chunk_: 100 bytes left
    // with chunk_ 64 and room for 1000 gives 64.
    const size_t n = std::min({size_t(maxLength), stop - offset_, chunk_});
    std::memcpy(data, frame.bytes.data() + offset_, n);
    offset_ += n;
    *length = SANE_Int(n);
    return SANE_STATUS_GOOD;
}

// Wakes both waits, in Start and in Read; each returns once cancels_ differs from the count it
// saw.
void FakeSane::Cancel(SANE_Handle) {
    std::lock_guard lock(mutex_);
    ++cancels_;
    current_.reset();
    frameStarted_ = false;
    cancelled_.notify_all();
}

}  // namespace sanetest
