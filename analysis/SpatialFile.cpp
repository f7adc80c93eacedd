/*
 * Writes a sensor's spatial figures as two text files beside a results file and reads them back:
 * tab-separated lines of figures, profiles, spectra and histograms, and a comma-separated list of
 * defect pixels. Writer and reader of the figures walk the same key table, so its order is part of
 * the format. Both parsers take their text through one line cursor that checks field counts and
 * number ranges and names the line in its errors. Reading starts with the figures, because the
 * picture's size found there bounds the positions in the defect list. A failure while reading ends
 * as a text beside whatever could be read, and that text becomes the warning.
 */
#include "analysis/SpatialFile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "results/DecimalText.h"
#include "rtl/WholeFile.h"

namespace veltrane {

namespace {

// In the order of SpatialResult::channels. The names become part of the keys in the file, so a
// changed name makes existing files unreadable.
constexpr const char* kChannels[3] = {"blue", "green", "red"};

// One figure of a channel (or of all): its key and where it lives in SpatialFigures.
struct FigureKey {
    // Needs an underscore before its unit, since WithChannel splits the key there.
    const char* key;
    // Exactly one of number and root is set: AddFigures and ReadFigures test number and, where it
    // is null, go through root unchecked.
    double SpatialFigures::*number;  // a plain figure
    SpatialValue SpatialFigures::*root;  // or one with a root in it (may be an upper limit)
};

// AddFigures writes in this order and ReadFigures demands it line by line, so a moved, added or
// renamed entry changes the file format. The first entry has a second use: with "blue" in it, it
// tells ParseSpatialFile that figures per channel follow.
constexpr FigureKey kFigureKeys[] = {
    {"dark_mean_dn", &SpatialFigures::darkMeanDn, nullptr},
    {"lit_mean_dn", &SpatialFigures::litMeanDn, nullptr},
    {"temporal_dark_dn", &SpatialFigures::temporalDarkDn, nullptr},
    {"temporal_lit_dn", &SpatialFigures::temporalLitDn, nullptr},
    {"dsnu_dn", nullptr, &SpatialFigures::dsnuDn},
    {"dsnu_row_dn", nullptr, &SpatialFigures::dsnuRowDn},
    {"dsnu_col_dn", nullptr, &SpatialFigures::dsnuColDn},
    {"dsnu_pixel_dn", nullptr, &SpatialFigures::dsnuPixelDn},
    {"prnu_percent", nullptr, &SpatialFigures::prnuPercent},
    {"prnu_row_percent", nullptr, &SpatialFigures::prnuRowPercent},
    {"prnu_col_percent", nullptr, &SpatialFigures::prnuColPercent},
    {"prnu_pixel_percent", nullptr, &SpatialFigures::prnuPixelPercent},
};

// The '<' is the only trace of an upper limit in the text; Lines::Root takes it off again.
std::string Value(const SpatialValue& v) { return (v.upperLimit ? "<" : "") + SixDigits(v.value); }

// The key with the channel before its unit: dsnu_row_dn -> dsnu_row_green_dn.
std::string WithChannel(const std::string& key, const char* channel) {
    // The last underscore starts the unit and stays with it: prnu_percent is cut into "prnu" and
    // "_percent", giving prnu_blue_percent. A key without an underscore would make the second
    // substr throw.
    const std::size_t unit = key.rfind('_');
    return key.substr(0, unit) + "_" + channel + key.substr(unit);
}

// A null channel stands for the figures of all three together, whose keys stay as they are in the
// table.
void AddFigures(std::vector<SpatialLine>& out, const SpatialFigures& f, const char* channel) {
    for (const FigureKey& k : kFigureKeys)
        out.push_back({channel ? WithChannel(k.key, channel) : k.key, k.number ? SixDigits(f.*k.number) : Value(f.*k.root)});
}

// DN divided by DN per electron gives electrons: 2 DN at a gain of 0.5 is 4 electrons. An upper
// limit stays one after the division, provided the gain is positive.
std::string Dsnu(const SpatialValue& dsnu, double gain) { return (dsnu.upperLimit ? "<" : "") + SixDigits(dsnu.value / gain); }

// ---- Reading ----------------------------------------------------------------------------

// The file's lines one at a time, each split at its tabs; a CR before the line's end is
// dropped (a file that went through a Windows editor).
class Lines {
public:
    Lines(std::string_view text, const std::string& name, char separator) : text_(text), name_(name), separator_(separator) {}

    bool Next() {
        // A line end at the very end of the text starts no further line. Without one, at_ comes to
        // rest one past the size, hence >= and not ==.
        if (at_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        ++number_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fields_.clear();
        // Empty fields are kept: two separators in a row give an empty field between them, and a
        // blank line gives a single empty field. So Field(0) can be read after every successful
        // Next.
        for (std::size_t from = 0;;) {
            const std::size_t sep = line.find(separator_, from);
            fields_.push_back(line.substr(from, sep == std::string_view::npos ? std::string_view::npos : sep - from));
            if (sep == std::string_view::npos) break;
            from = sep + 1;
            // Only a bound on the vector for a line full of separators: nine fields still pass, a
            // tenth does not. The exact count is checked by Expect.
            if (fields_.size() > 8) Fail("more fields than any line of the file has");
        }
        return true;
    }
    // Looks at the next line's first field without taking the line.
    std::string_view PeekKind() const {
        // An empty result means that no text is left, or that the next line starts with a
        // separator or is blank.
        if (at_ >= text_.size()) return {};
        const std::string_view rest = text_.substr(at_);
        return rest.substr(0, rest.find_first_of(std::string_view("\t,\r\n", 4)));
    }
    const std::vector<std::string_view>& Fields() const { return fields_; }
    // Has no range check: call Expect, or look at Fields().size(), before asking for any field but
    // the first.
    std::string_view Field(std::size_t k) const { return fields_[k]; }

    // Names the line that Next took last, counted from 1.
    [[noreturn]] void Fail(const std::string& why) const {
        throw SpatialFileError(name_ + ": line " + std::to_string(number_) + ": " + why);
    }
    void Expect(std::size_t count) const {
        if (fields_.size() != count)
            Fail(std::to_string(fields_.size()) + " fields where " + std::to_string(count) + " belong");
    }
    double Number(std::size_t k, double lo, double hi) const { return NumberOf(fields_[k], lo, hi); }
    std::uint64_t Whole(std::size_t k, std::uint64_t lo, std::uint64_t hi) const {
        // The whole field must be digits: from_chars skips no blanks and takes no '+', nor a '-'
        // for an unsigned type. "12 " fails because ptr stops before the end, and a number too
        // large for 64 bits fails through ec.
        const std::string_view t = fields_[k];
        std::uint64_t v = 0;
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || v < lo || v > hi)
            Fail("'" + Shown(t) + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    }
    // A figure that may be an upper limit ('<' before it); never negative.
    SpatialValue Root(std::size_t k) const {
        // "<0.3" gives 0.3 with the limit set. A lone '<' leaves an empty text, which NumberOf
        // refuses.
        const std::string_view t = fields_[k];
        const bool limit = !t.empty() && t.front() == '<';
        return {NumberOf(limit ? t.substr(1) : t, 0, kLarge), limit};
    }

    static constexpr double kLarge = 1e12;

private:
    double NumberOf(std::string_view t, double lo, double hi) const {
        double v = 0;
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars also reads "nan" and "inf". A NaN compares false with both bounds and would
        // pass the range check, so isfinite is needed.
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v) || v < lo || v > hi)
            Fail("'" + Shown(t) + "' is not a number from " + SixDigits(lo) + " to " + SixDigits(hi));
        return v;
    }
    // At most 40 characters of a field, for a message.
    static std::string Shown(std::string_view t) {
        std::string out;
        // Control characters and bytes beyond ASCII become '?', so a damaged field cannot break
        // the message into lines; a two-byte UTF-8 letter shows as two of them.
        for (const char c : t.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
        return out + (t.size() > 40 ? "..." : "");
    }

    // The text and the name are not copied, so both must outlive this object.
    std::string_view text_;
    const std::string& name_;
    char separator_;
    // Where the next line starts.
    std::size_t at_ = 0;
    std::size_t number_ = 0;
    // Views into text_, replaced at each Next; copy what must last longer than the line.
    std::vector<std::string_view> fields_;
};

// The next line, which must be `key<TAB>value`.
void ExpectKey(Lines& in, const std::string& key) {
    if (!in.Next()) throw SpatialFileError("");  // replaced by the caller's message
    // Checked before the callers read field 1, the value.
    in.Expect(2);
    if (in.Field(0) != key) in.Fail("'" + key + "' expected here");
}

void ReadFigures(Lines& in, SpatialFigures& f, const char* channel) {
    for (const FigureKey& k : kFigureKeys) {
        ExpectKey(in, channel ? WithChannel(k.key, channel) : k.key);
        // Plain figures may be negative; those with a root may not, which Root sees to.
        if (k.number) f.*k.number = in.Number(1, -Lines::kLarge, Lines::kLarge);
        else f.*k.root = in.Root(1);
    }
}

}  // namespace

std::vector<SpatialLine> SpatialFigureLines(const SpatialResult& r, std::optional<double> gainDnPerE) {
    std::vector<SpatialLine> out;
    out.push_back({"frames_dark", std::to_string(r.framesDark)});
    out.push_back({"frames_lit", std::to_string(r.framesLit)});
    out.push_back({"width", std::to_string(r.width)});
    out.push_back({"height", std::to_string(r.height)});
    AddFigures(out, r.all, nullptr);
    out.push_back({"defects_dark", std::to_string(r.defectsDark)});
    out.push_back({"defects_lit", std::to_string(r.defectsLit)});
    // ParseSpatialFile has no place for dsnu_e lines, so SpatialFileText asks for the lines
    // without a gain.
    if (gainDnPerE) out.push_back({"dsnu_e", Dsnu(r.all.dsnuDn, *gainDnPerE)});
    // Without these lines the reader gives each channel the figures of all three together.
    if (r.channelsDiffer) {
        for (std::size_t c = 0; c < 3; ++c) {
            AddFigures(out, r.channels[c], kChannels[c]);
            if (gainDnPerE) out.push_back({WithChannel("dsnu_e", kChannels[c]), Dsnu(r.channels[c].dsnuDn, *gainDnPerE)});
        }
    }
    return out;
}

std::string DefectsCsvText(const SpatialResult& r) {
    // ParseDefectsFile demands exactly these five names in this order.
    std::string out = "x,y,stack,mean_dn,deviation_dn\n";
    for (const DefectPixel& d : r.defects)
        out += std::to_string(d.x) + "," + std::to_string(d.y) + "," + (d.lit ? "lit" : "dark") + "," + SixDigits(d.meanDn) +
               "," + SixDigits(d.deviationDn) + "\n";
    return out;
}

std::string SpatialFileText(const SpatialResult& r) {
    std::string out;
    for (const SpatialLine& l : SpatialFigureLines(r)) out += l.name + "\t" + l.value + "\n";
    const auto profile = [&](const char* kind, const std::vector<double>& dark, const std::vector<double>& lit) {
        // Stops at the shorter of the two. ParseSpatialFile wants exactly one line per row and per
        // column, each numbered from 0 without gaps.
        for (std::size_t k = 0; k < dark.size() && k < lit.size(); ++k)
            out += std::string(kind) + "\t" + std::to_string(k) + "\t" + SixDigits(dark[k]) + "\t" + SixDigits(lit[k]) + "\n";
    };
    // The order of the sections from here on must match the list of kinds in ParseSpatialFile, and
    // each line has four fields.
    profile("row", r.rowProfileDark, r.rowProfileLit);
    profile("column", r.columnProfileDark, r.columnProfileLit);
    const auto spectrum = [&](const char* kind, const std::vector<SpectrumPoint>& points) {
        for (const SpectrumPoint& p : points)
            out += std::string(kind) + "\t" + SixDigits(p.cyclesPerPixel) + "\t" + SixDigits(p.darkDn) + "\t" + SixDigits(p.litDn) + "\n";
    };
    spectrum("horizontal", r.horizontal);
    spectrum("vertical", r.vertical);
    const auto histogram = [&](const char* kind, const std::vector<HistogramBin>& bins) {
        for (const HistogramBin& b : bins)
            out += std::string(kind) + "\t" + SixDigits(b.fromDn) + "\t" + SixDigits(b.toDn) + "\t" + std::to_string(b.pixels) + "\n";
    };
    histogram("dark_histogram", r.darkHistogram);
    histogram("lit_histogram", r.litHistogram);
    return out;
}

SpatialResult ParseSpatialFile(std::string_view text, const std::string& name) {
    Lines in(text, name, '\t');
    SpatialResult r;
    try {
        ExpectKey(in, "frames_dark");
        // Whole has checked the range before the cast narrows the value. Two frames is the least
        // AnalyseStacks accepts.
        r.framesDark = static_cast<int>(in.Whole(1, 2, FrameStack::kMaxFrames));
        ExpectKey(in, "frames_lit");
        r.framesLit = static_cast<int>(in.Whole(1, 2, FrameStack::kMaxFrames));
        ExpectKey(in, "width");
        r.width = static_cast<std::int32_t>(in.Whole(1, 2, 65535));
        ExpectKey(in, "height");
        r.height = static_cast<std::int32_t>(in.Whole(1, 2, 65535));
        ReadFigures(in, r.all, nullptr);
        // Multiplied in 64 bits, since 65535 x 65535 is 4294836225, too much for a 32-bit signed
        // integer.
        const std::uint64_t pixels = static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height);
        ExpectKey(in, "defects_dark");
        r.defectsDark = static_cast<std::size_t>(in.Whole(1, 0, pixels));
        ExpectKey(in, "defects_lit");
        r.defectsLit = static_cast<std::size_t>(in.Whole(1, 0, pixels));
        // Looks for dark_mean_blue_dn without taking the line, because ReadFigures must still read
        // it as its first.
        if (in.PeekKind() == WithChannel(kFigureKeys[0].key, kChannels[0])) {
            r.channelsDiffer = true;
            for (std::size_t c = 0; c < 3; ++c) ReadFigures(in, r.channels[c], kChannels[c]);
        } else {
            // Filled even when the channels are alike, so that a user of channels need not test
            // channelsDiffer first.
            r.channels = {r.all, r.all, r.all};
        }
    } catch (const SpatialFileError& e) {
        // An empty message is ExpectKey's sign that the text ran out, and gets the file's name
        // here. Errors from Fail already carry name and line and pass on unchanged.
        if (*e.what() != '\0') throw;
        throw SpatialFileError(name + ": ends before its figures do");
    }
    // The sections, each whole and in its place.
    const std::size_t kMaxPoints = 65536, kMaxBins = 4096;
    const char* kinds[] = {"row", "column", "horizontal", "vertical", "dark_histogram", "lit_histogram"};
    std::size_t section = 0;
    while (in.Next()) {
        const std::string_view kind = in.Field(0);
        // The section only moves forward. After the last row line, a "column" line steps from 0 to
        // 1 once the row profile is complete. A spectrum or histogram section may be absent and is
        // stepped over. An unknown kind, or a "row" after the columns, runs to the end of the list
        // and is refused below.
        while (section < std::size(kinds) && kind != kinds[section]) {
            // Leaving a profile: it must be whole.
            if (section == 0 && r.rowProfileDark.size() != static_cast<std::size_t>(r.height))
                in.Fail("the row profile has " + std::to_string(r.rowProfileDark.size()) + " rows of " + std::to_string(r.height));
            if (section == 1 && r.columnProfileDark.size() != static_cast<std::size_t>(r.width))
                in.Fail("the column profile has " + std::to_string(r.columnProfileDark.size()) + " columns of " +
                        std::to_string(r.width));
            ++section;
        }
        if (section == std::size(kinds)) in.Fail("'" + std::string(kind.substr(0, 40)) + "' is no line of this file here");
        in.Expect(4);
        if (section < 2) {
            std::vector<double>& dark = section == 0 ? r.rowProfileDark : r.columnProfileDark;
            std::vector<double>& lit = section == 0 ? r.rowProfileLit : r.columnProfileLit;
            const std::size_t limit = static_cast<std::size_t>(section == 0 ? r.height : r.width);
            if (dark.size() >= limit) in.Fail("more profile lines than the picture has");
            // The index must equal the number of lines read so far, which rules out gaps, repeats
            // and a changed order.
            if (in.Whole(1, 0, limit) != dark.size()) in.Fail("profile line " + std::to_string(dark.size()) + " expected here");
            dark.push_back(in.Number(2, 0, 255));
            lit.push_back(in.Number(3, 0, 255));
        } else if (section < 4) {
            std::vector<SpectrumPoint>& points = section == 2 ? r.horizontal : r.vertical;
            if (points.size() >= kMaxPoints) in.Fail("more spectrogram points than a picture gives");
            const double f = in.Number(1, 0, 0.5);
            // Equal frequencies are refused too: each must be greater than the one before.
            if (!points.empty() && !(f > points.back().cyclesPerPixel)) in.Fail("the frequencies do not rise");
            points.push_back({f, in.Number(2, 0, Lines::kLarge), in.Number(3, 0, Lines::kLarge)});
        } else {
            std::vector<HistogramBin>& bins = section == 4 ? r.darkHistogram : r.litHistogram;
            if (bins.size() >= kMaxBins) in.Fail("more histogram bins than a histogram has");
            HistogramBin b{in.Number(1, -Lines::kLarge, Lines::kLarge), in.Number(2, -Lines::kLarge, Lines::kLarge), 0};
            if (!(b.toDn > b.fromDn)) in.Fail("a bin that ends where it starts or before");
            b.pixels = in.Whole(3, 0, static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height));
            bins.push_back(b);
        }
    }
    // The loop checks a profile only when a later section begins, so a text that ends inside a
    // profile, or right after the figures, is caught here.
    if (r.rowProfileDark.size() != static_cast<std::size_t>(r.height) || r.columnProfileDark.size() != static_cast<std::size_t>(r.width))
        throw SpatialFileError(name + ": ends before its profiles do");
    return r;
}

std::vector<DefectPixel> ParseDefectsFile(std::string_view text, const std::string& name, std::int32_t width,
                                          std::int32_t height, std::size_t maxRows) {
    Lines in(text, name, ',');
    // Next comes first because it fills the fields, and the count comes before the names because
    // Field does not check its index. An empty text fails here as well.
    if (!in.Next() || in.Fields().size() != 5 || in.Field(0) != "x" || in.Field(1) != "y" || in.Field(2) != "stack" ||
        in.Field(3) != "mean_dn" || in.Field(4) != "deviation_dn")
        throw SpatialFileError(name + ": line 1: not the header x,y,stack,mean_dn,deviation_dn");
    std::vector<DefectPixel> out;
    // The count is tested first, so at maxRows the next line is not even taken and what follows
    // goes unchecked.
    while (out.size() < maxRows && in.Next()) {
        in.Expect(5);
        DefectPixel d;
        // A width of 640 allows 0 to 639. Width and height must be at least 1: zero less one would
        // wrap to the largest unsigned value and bound nothing.
        d.x = static_cast<std::int32_t>(in.Whole(0, 0, static_cast<std::uint64_t>(width) - 1));
        d.y = static_cast<std::int32_t>(in.Whole(1, 0, static_cast<std::uint64_t>(height) - 1));
        if (in.Field(2) != "dark" && in.Field(2) != "lit") in.Fail("the stack is neither dark nor lit");
        d.lit = in.Field(2) == "lit";
        d.meanDn = in.Number(3, 0, 255);
        d.deviationDn = in.Number(4, -255, 255);
        out.push_back(d);
    }
    return out;
}

namespace {

std::filesystem::path Beside(const std::filesystem::path& resultsPath, const char* tail) {
    std::filesystem::path out = resultsPath;
    // The stem loses only the last extension, so run.tsv gives run-spatial.tsv in the same folder.
    // Results files that differ only in that extension share the same two files. The += joins the
    // tail without a path separator.
    std::filesystem::path stem = resultsPath.stem();
    stem += tail;
    out.replace_filename(stem);
    return out;
}

}  // namespace

std::filesystem::path SpatialFileFor(const std::filesystem::path& resultsPath) { return Beside(resultsPath, "-spatial.tsv"); }

std::filesystem::path DefectsFileFor(const std::filesystem::path& resultsPath) { return Beside(resultsPath, "-defects.csv"); }

SpatialBeside ReadSpatialBeside(const std::filesystem::path& resultsPath) {
    SpatialBeside out;
    const std::filesystem::path figures = SpatialFileFor(resultsPath);
    std::error_code ec;
    // A link is there even when it leads nowhere: that is said, not taken for no file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(figures, ec))) return out;
    try {
        // The text and the name are temporaries that last until ParseSpatialFile has returned, and
        // its result holds no views into them. If it throws, result stays empty, and
        // SpatialWarning depends on that.
        out.result = ParseSpatialFile(
            rtl::ReadWholeFile(figures, kMaxSpatialFileBytes, "larger than 16 MB: no figures file", rtl::FileKinds::RegularOnly),
            rtl::PathText(figures));
    } catch (const rtl::Exception& e) {
        out.problem = e.what();
        return out;
    }
    // The figures stand without their list; only the first defects are read (all are counted).
    const std::filesystem::path defects = DefectsFileFor(resultsPath);
    try {
        std::string head;
        std::size_t lines = 0;
        // One more than the defects, for the header line.
        const std::size_t wanted = kMaxDefectsRead + 1;
        rtl::ReadFileInPieces(defects, std::size_t{64} << 20, "larger than 64 MB: no defects file", rtl::FileKinds::RegularOnly,
                              [&](std::string_view piece) {
                                  // A piece may end in the middle of a line, so the text is
                                  // gathered byte by byte and only line ends are counted. Once
                                  // enough lines are in, the remaining pieces are passed over and
                                  // head stops growing.
                                  for (std::size_t k = 0; k < piece.size() && lines < wanted; ++k) {
                                      head += piece[k];
                                      if (piece[k] == '\n') ++lines;
                                  }
                              });
        // Width and height come from the figures just parsed, where each is at least 2, as
        // ParseDefectsFile needs.
        out.result->defects = ParseDefectsFile(head, rtl::PathText(defects), out.result->width, out.result->height);
    } catch (const rtl::Exception& e) {
        out.problem = e.what();
    }
    return out;
}

std::optional<AnalysisWarning> SpatialWarning(const SpatialBeside& found) {
    if (found.problem.empty()) return std::nullopt;
    // A problem beside a result can only concern the defect list; without a result it was the
    // figures file that failed.
    AnalysisWords words(found.result ? AnalysisPhrase::WarnDefectsFile : AnalysisPhrase::WarnSpatialFile, {found.problem});
    // Braces evaluate from left to right, so English reads the words before they are moved from.
    // Keep this order.
    return AnalysisWarning{"spatial_file", English(words), std::move(words)};
}

void WriteSpatialBeside(const std::filesystem::path& resultsPath, const SpatialResult& r) {
    // The list first: the figures file is what says that both are there.
    rtl::WriteWholeFile(DefectsFileFor(resultsPath), DefectsCsvText(r));
    // If the work stops before this write and no figures file was there already, ReadSpatialBeside
    // returns early and never looks at the lone list.
    rtl::WriteWholeFile(SpatialFileFor(resultsPath), SpatialFileText(r));
}

}  // namespace veltrane
