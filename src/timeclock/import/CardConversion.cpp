#include "timeclock/import/CardConversion.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/Exceptions.h"
#include "common/HugePages.h"
#include "common/SharedText.h"
#include "common/TextUtils.h"
#include "timeclock/PlusDocuments.h"
#include "timeclock/import/ClassicPayCodeTranslator.h"
#include "timeclock/import/GluePayCodeTranslator.h"

namespace {

const char* const kUnit = "TimeClockCardConversion";
const char* const kConvertingCards = "Converting time cards";
const size_t kGrowthStep = 10000;

// Appends lines to the result. The array grows in large steps, never one line at a time: by
// 10000 lines, or by half its size once it is larger, so that growing stays linear in the
// number of lines however many there are.
class TRecAppender {
  public:
    TRecAppender(TTimeClockRecs& recs, ICommonLogger& logger) : recs_(recs), logger_(logger) {
        recs_.clear();
    }

    TTimeClockRec& AddRec() {
        if (recs_.size() == recs_.capacity()) {
            logger_.LogDebug("Reallocating...");
            recs_.reserve(recs_.capacity() + std::max(kGrowthStep, recs_.capacity() / 2));
            logger_.LogDebug("Reallocated");
        }
        return recs_.emplace_back();
    }

    // Room for twice the lines expected, so that the common case never moves the lines made so
    // far. Room that is never used costs address space, not memory: its pages are never
    // touched. All the room is backed by huge pages: a period often has more lines than
    // punches (overtime), and the lines past the expected ones would otherwise be set up
    // 4 KB at a time; the one partly filled huge page at the end is small beside the lines.
    void Reserve(size_t expected) {
        recs_.reserve(2 * expected);
        AdviseHugePages(recs_.data(), recs_.capacity() * sizeof(TTimeClockRec));
    }

    size_t Size() const { return recs_.size(); }
    // Drops the lines from mark on: those of a punch or card that turned out wrong.
    void Truncate(size_t mark) { recs_.resize(mark); }

    // A failed conversion hands over no lines.
    void Discard() { TTimeClockRecs().swap(recs_); }

  private:
    TTimeClockRecs& recs_;
    ICommonLogger& logger_;
};

// Codes looked up per card, through a hash: a large site has many cards and may have many
// blocked employees.
using TCodeIndex = std::unordered_set<std::string>;

TCodeIndex IndexOf(const TStringSet& codes) {
    return TCodeIndex(codes.Items().begin(), codes.Items().end());
}

// The employee filter shared by both converters: location or department, trimmed and
// upper-cased, must be one of the chosen codes.
class TFilter {
  public:
    explicit TFilter(const TSwipeClockEEFilter& filter)
        : kind_(filter.Kind),
          codes_(IndexOf(filter.Kind == 1 ? filter.BranchCodes : filter.DepartmentCodes)) {
        QZ_ASSERT(kUnit, kind_ >= 0 && kind_ <= 2);
    }
    int Kind() const { return kind_; }
    bool Allows(const std::string& location, const std::string& department) const {
        if (kind_ == 0) return true;
        return codes_.count(UpperCase(Trim(kind_ == 1 ? location : department))) != 0;
    }

  private:
    int kind_;
    TCodeIndex codes_;
};

// A pay code category that gives no E/D code: one problem per category, however many lines
// carry it.
struct ETranslationProblem {
    std::string Key;
    std::string Message;
};

// Remembers what the translator said about each category during one conversion: a site has a
// handful of categories and a large period hundreds of thousands of lines, so each category is
// translated (and its translation logged) once, at its first line. A category that cannot be
// translated is remembered as such and fails every line that needs it.
template <typename TValue>
class TTranslationMemo {
  public:
    template <typename TLookup>
    const TValue& Get(const std::string& category, TLookup lookup) {
        // Lines come in runs of one category: the last one asked for is the likely one.
        if (!last_ || last_->first != category) {
            auto it = values_.find(category);
            if (it == values_.end()) {
                TEntry entry;
                try {
                    entry.Value = lookup(category);
                } catch (...) {
                    entry.Failed = true;
                    entry.Error = CurrentExceptionMessage();
                }
                it = values_.emplace(category, std::move(entry)).first;
            }
            last_ = &*it;  // entries stay where they are when the table grows
        }
        if (last_->second.Failed)
            throw ETranslationProblem{"translate:" + category, last_->second.Error};
        return last_->second.Value;
    }

  private:
    struct TEntry {
        TValue Value{};
        bool Failed = false;
        std::string Error;
    };
    std::unordered_map<std::string, TEntry> values_;
    const std::pair<const std::string, TEntry>* last_ = nullptr;
};

// Where the problems of the card being converted belong.
class TProblemPlace {
  public:
    explicit TProblemPlace(TImportProblems& problems) : problems_(problems) {}

    void Card(std::string code, std::string name, int number) {
        code_ = std::move(code);
        name_ = std::move(name);
        card_ = number;
    }
    void Add(TProblemSeverity severity, const std::string& date, const std::string& where,
             const std::string& what, const std::string& key = {}) {
        TImportProblem problem{severity, code_, name_, date, where, what, 1};
        if (key.empty())
            problems_.Add(std::move(problem));
        else
            problems_.Add(key, std::move(problem));
    }
    int CardNumber() const { return card_; }

  private:
    TImportProblems& problems_;
    std::string code_, name_;
    int card_ = 0;
};

// The text of an element as NodeText reads it, in place where the element holds it whole (the
// usual case), else in storage; "" for an empty node.
std::string_view ElementTextView(pugi::xml_node node, std::string& storage) {
    if (node.type() == pugi::node_element && !node.first_child()) return node.value();
    storage = NodeText(node);
    return storage;
}

// The text of parent's first child called name, as OptionalChildText reads it.
std::string_view ChildTextView(pugi::xml_node parent, const char* name, std::string& storage) {
    return ElementTextView(parent.child(name), storage);
}

std::string JoinName(const std::string& first, const std::string& last) {
    return Trim(Trim(first) + " " + Trim(last));
}

// ---- labor fields ----

// Where each labor field of a line comes from, resolved once per conversion.
enum class TLaborSource { None, X, Y, Z, HomeDepartment, HomeLocation, HomeSupervisor, Variable };

struct TLaborField {
    TSharedText TTimeClockRec::*Target;
    TLaborSource Source = TLaborSource::None;
    std::string Variable;     // TimeWorks Plus line variable
    size_t VariableSlot = 0;  // where the line's variables reader keeps it
};

std::vector<TLaborField> LaborFields(const TSwipeClockLaborMapping& mapping, bool plus) {
    const std::pair<TSharedText TTimeClockRec::*, const std::string*> pairs[] = {
        {&TTimeClockRec::Department, &mapping.DepartmentField},
        {&TTimeClockRec::Job, &mapping.JobField},
        {&TTimeClockRec::Shift, &mapping.ShiftField},
        {&TTimeClockRec::Division, &mapping.DivisionField},
        {&TTimeClockRec::Branch, &mapping.BranchField},
        {&TTimeClockRec::RateCode, &mapping.RateCodeField},
        {&TTimeClockRec::Team, &mapping.TeamField},
        {&TTimeClockRec::WorkComp, &mapping.WorkCompField},
    };
    std::vector<TLaborField> fields;
    for (const auto& [target, specPtr] : pairs) {
        TLaborField field;
        field.Target = target;
        if (plus) {
            std::string spec = Trim(*specPtr);
            if (spec == kHomeDepartmentFieldId)
                field.Source = TLaborSource::HomeDepartment;
            else if (spec == kHomeLocationFieldId)
                field.Source = TLaborSource::HomeLocation;
            else if (spec == kHomeSupervisorFieldId)
                field.Source = TLaborSource::HomeSupervisor;
            else if (!spec.empty()) {
                field.Source = TLaborSource::Variable;
                field.Variable = spec;
            }
        } else {
            const std::string& spec = *specPtr;
            if (spec == "X")
                field.Source = TLaborSource::X;
            else if (spec == "Y")
                field.Source = TLaborSource::Y;
            else if (spec == "Z")
                field.Source = TLaborSource::Z;
            else if (spec == "D")
                field.Source = TLaborSource::HomeDepartment;
            else if (spec == "L")
                field.Source = TLaborSource::HomeLocation;
            else if (spec == "S")
                field.Source = TLaborSource::HomeSupervisor;
            else
                QZ_ASSERT(kUnit, spec.empty());
        }
        if (field.Source != TLaborSource::None) fields.push_back(std::move(field));
    }
    return fields;
}

// ---- classic ----

// A punch's elements as the conversion reads them, found in one walk over the punch: a punch
// has some 27 elements, and looking each one up by name walked them again for every value.
// Reads as TXMLPunchType does: the first element of a name counts, and an absent one fails
// with the same error when it is read.
class TPunchReader {
  public:
    explicit TPunchReader(const TXMLPunchType& punch) : node_(punch.Node()) {
        for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
            const char* name = child.name();
            if (!*name) continue;
            const size_t length = std::strlen(name);
            for (size_t f = 0; f < kFieldCount; ++f) {
                const TName& wanted = kNames[f];
                if (wanted.Length == length && wanted.Text[0] == name[0] && !nodes_[f] &&
                    std::memcmp(wanted.Text, name, length) == 0) {
                    nodes_[f] = child;
                    break;
                }
            }
        }
    }

    TDateTime PunchDate() const { return StdDateToDate(Text(kPunchDate)); }
    std::string Type() const { return Text(kType); }
    // The texts, held in storage only where the element's text is in parts.
    std::string_view InDT(std::string& storage) const { return View(kInDT, storage); }
    std::string_view OutDT(std::string& storage) const { return View(kOutDT, storage); }
    double NonOTHours() const { return Float(kNonOTHours); }
    double OT1Hours() const { return Float(kOT1Hours); }
    std::string OT1Category() const { return Text(kOT1Category); }
    double OT2Hours() const { return Float(kOT2Hours); }
    std::string OT2Category() const { return Text(kOT2Category); }
    double ApplicablePayRate() const { return Float(kApplicablePayRate); }
    std::string Category() const { return Text(kCategory); }
    double I() const { return Float(kI); }
    double J() const { return Float(kJ); }
    double K() const { return Float(kK); }
    std::string X() const { return Text(kX); }
    std::string Y() const { return Text(kY); }
    std::string Z() const { return Text(kZ); }
    double Pay() const { return Float(kPay); }
    pugi::xml_node Node() const { return node_; }

  private:
    enum TField {
        kPunchDate,
        kType,
        kInDT,
        kOutDT,
        kNonOTHours,
        kOT1Hours,
        kOT1Category,
        kOT2Hours,
        kOT2Category,
        kApplicablePayRate,
        kCategory,
        kI,
        kJ,
        kK,
        kX,
        kY,
        kZ,
        kPay,
        kFieldCount
    };
    struct TName {
        const char* Text;
        size_t Length;
    };
    static constexpr TName kNames[kFieldCount] = {{"PunchDate", 9},
                                                  {"Type", 4},
                                                  {"InDT", 4},
                                                  {"OutDT", 5},
                                                  {"NonOTHours", 10},
                                                  {"OT1Hours", 8},
                                                  {"OT1Category", 11},
                                                  {"OT2Hours", 8},
                                                  {"OT2Category", 11},
                                                  {"ApplicablePayRate", 17},
                                                  {"Category", 8},
                                                  {"I", 1},
                                                  {"J", 1},
                                                  {"K", 1},
                                                  {"X", 1},
                                                  {"Y", 1},
                                                  {"Z", 1},
                                                  {"Pay", 3}};

    pugi::xml_node Required(TField field) const {
        if (!nodes_[field])
            throw EqzException(
                Format("XML element \"%s\" not found in \"%s\"", kNames[field].Text, node_.name()));
        return nodes_[field];
    }
    std::string Text(TField field) const { return NodeText(Required(field)); }
    std::string_view View(TField field, std::string& storage) const {
        return ElementTextView(Required(field), storage);
    }
    double Float(TField field) const {
        std::string storage;
        return XmlTextToFloat(View(field, storage), kNames[field].Text);
    }

    pugi::xml_node node_;
    pugi::xml_node nodes_[kFieldCount];
};

// The card's employee. Only the code is read up front; the other elements are read when a
// rule needs them, so a card that lacks one fails only where it is used.
class TClassicEmployee {
  public:
    TClassicEmployee() = default;
    explicit TClassicEmployee(pugi::xml_node node) : node_(node) {}

    const std::string& HomeLocation() const { return Read(location_, "HomeLocation"); }
    const std::string& HomeDepartment() const { return Read(department_, "HomeDepartment"); }
    const std::string& HomeSupervisor() const { return Read(supervisor_, "HomeSupervisor"); }
    pugi::xml_node Node() const { return node_; }

    TSharedText Code, FirstName, LastName, SSN;

  private:
    const std::string& Read(std::optional<std::string>& cache, const char* name) const {
        if (!cache) cache = RequiredChildText(node_, name);
        return *cache;
    }
    pugi::xml_node node_;
    mutable std::optional<std::string> location_, department_, supervisor_;
};

class TClassicConverter {
  public:
    TClassicConverter(ICommonLogger& logger, const TXMLSiteType& site,
                      const TVelCompanyDef& company, TTimeClockRecs& recs, bool consolidated,
                      const TStringSet& blocked, const TTCImportOptions& options,
                      TImportProblems& problems)
        : logger_(logger),
          translator_(site.PayCodeCategories(), logger, site.PayCodes()),
          company_(company),
          out_(recs, logger),
          consolidated_(consolidated),
          blocked_(IndexOf(blocked)),
          filter_(options.EEFilter),
          options_(options),
          labor_(LaborFields(options.LaborMapping, false)),
          place_(problems) {
        auto numeric = ParseNumericMapping(options.NumericMapping);
        const char* names[] = {"I", "J", "K"};
        for (int i = 0; i < 3; ++i) {
            std::string code;
            if (FindNumericMapping(numeric, names[i], code)) numeric_.push_back({i, code});
        }
    }

    void Convert(const TXMLCardsType& cards, IProgressIndicator* progress) {
        TLogBlockScope block(logger_, "Converting TimeWorks cards to Velmora format");
        try {
            // A punch gives one or two import lines in the usual case (hours and overtime).
            out_.Reserve(cards.CountPunches());
            TProgressScope converted(progress, kConvertingCards, cards.Count());
            for (int i = 0; i < cards.Count(); ++i) {
                ConvertCard(cards.Card(i), i + 1);
                converted.Step();
            }
        } catch (...) {
            logger_.PassthroughException();
        }
    }

    void Discard() { out_.Discard(); }

  private:
    struct TNumeric {
        int Prompt;  // 0 I, 1 J, 2 K
        TSharedText EDCode;
    };

    // A card that cannot be converted is one problem; its lines are dropped and the next card
    // is converted all the same.
    void ConvertCard(const TXMLCardType& card, int number) {
        TLogBlockScope block(logger_, "Converting TimeWorks card to Velmora format");
        const size_t mark = out_.Size();
        pugi::xml_node employeeNode;
        try {
            employeeNode = card.Node().child("Employee");
            place_.Card(Trim(OptionalChildText(employeeNode, "EmployeeCode")),
                        JoinName(OptionalChildText(employeeNode, "FirstName"),
                                 OptionalChildText(employeeNode, "LastName")),
                        number);
            TXMLEmployeeType employee = card.Employee();
            ee_ = TClassicEmployee(employee.Node());
            if (filter_.Kind() != 0 &&
                !filter_.Allows(filter_.Kind() == 1 ? ee_.HomeLocation() : std::string(),
                                filter_.Kind() == 2 ? ee_.HomeDepartment() : std::string()))
                return;
            if (!employee.Has("EmployeeCode") || Trim(employee.EmployeeCode()).empty())
                throw EqzException("Employee doesn't have Employee Code");
            ee_.Code = employee.EmployeeCode();
            logger_.LogContextItem("Employee Code", ee_.Code);
            if (blocked_.count(Trim(ee_.Code.str())) != 0) {
                logger_.LogDebug("Employee export is blocked");
                return;
            }
            if (consolidated_ &&
                !SameText(Trim(ee_.HomeLocation()), Trim(company_.CustomCompanyNumber))) {
                logger_.LogDebug("Employee belongs to other company");
                return;
            }
            TXMLPunchesType punches = card.Punches();
            if (punches.Count() == 0) return;
            // Every line carries the names and SSN as the document holds them.
            ee_.FirstName = employee.FirstName();
            ee_.LastName = employee.LastName();
            ee_.SSN = employee.SSN();
            for (int i = 0; i < punches.Count(); ++i)
                ConvertPunchChecked(TPunchReader(punches.Punch(i)), i + 1);
        } catch (...) {
            out_.Truncate(mark);
            place_.Add(TProblemSeverity::Error, FirstPunchDate(card.Node()),
                       Format("card %d", number), CurrentExceptionMessage());
        }
    }

    static std::string FirstPunchDate(pugi::xml_node card) {
        pugi::xml_node punch = card.child("Punches").child("Punch");
        return Trim(OptionalChildText(punch, "PunchDate"));
    }

    // A punch that cannot be converted is one problem (or counts towards the problem of its
    // pay code category); its lines are dropped.
    void ConvertPunchChecked(const TPunchReader& punch, int number) {
        const size_t mark = out_.Size();
        try {
            ConvertPunch(punch);
        } catch (const ETranslationProblem& problem) {
            out_.Truncate(mark);
            AddPunchProblem(punch, number, problem.Message, problem.Key);
        } catch (...) {
            out_.Truncate(mark);
            AddPunchProblem(punch, number, CurrentExceptionMessage());
        }
    }

    void AddPunchProblem(const TPunchReader& punch, int number, const std::string& what,
                         const std::string& key = {}) {
        place_.Add(TProblemSeverity::Error, Trim(OptionalChildText(punch.Node(), "PunchDate")),
                   Format("card %d, punch %d", place_.CardNumber(), number), what, key);
    }

    TTimeClockRec& AddRec() {
        TTimeClockRec& rec = out_.AddRec();
        rec.EECode = ee_.Code;
        rec.FirstName = ee_.FirstName;
        rec.LastName = ee_.LastName;
        rec.SSN = ee_.SSN;
        rec.Rate.reset();
        return rec;
    }

    void ConvertPunch(const TPunchReader& punch) {
        punchCache_ = TPunchCache();
        TDateTime punchDate = punch.PunchDate();
        std::string type = Trim(punch.Type());
        bool times = type == "Times";
        {
            const TSharedText& edCode = Translate(punch.Category());
            TTimeClockRec& rec = AddRec();
            rec.EDCode = edCode;
            rec.PunchDate = punchDate;
            if (times || type == "Hours") {
                rec.Hours = punch.NonOTHours();
                if (options_.RateImport == riSwipeClockRates) rec.Rate = Rate(punch);
                rec.Amount.reset();
                if (times) AddPunchTimes(rec, punch);
            } else if (type == "Pay") {
                rec.Rate.reset();
                rec.Hours.reset();
                rec.Amount = punch.Pay();
            } else {
                throw EqzException(Format("Unexpected punch type: <%s>", type));
            }
            AddMappedFields(rec, punch);
        }
        if (times || type == "Hours") {
            AddOvertime(punch, punchDate, times, punch.OT1Hours(), &TPunchReader::OT1Category);
            AddOvertime(punch, punchDate, times, punch.OT2Hours(), &TPunchReader::OT2Category);
        }
        for (const auto& numeric : numeric_) AddNumeric(punch, punchDate, numeric);
    }

    void AddOvertime(const TPunchReader& punch, TDateTime punchDate, bool times, double hours,
                     std::string (TPunchReader::*category)() const) {
        if (!(hours > 1e-10)) return;
        const TSharedText& edCode = Translate((punch.*category)());
        TTimeClockRec& rec = AddRec();
        rec.EDCode = edCode;
        rec.PunchDate = punchDate;
        rec.Hours = hours;
        if (options_.RateImport == riSwipeClockRates) rec.Rate = Rate(punch);
        rec.Amount.reset();
        if (times) AddPunchTimes(rec, punch);
        AddMappedFields(rec, punch);
    }

    double Rate(const TPunchReader& punch) {
        if (!punchCache_.Rate) punchCache_.Rate = punch.ApplicablePayRate();
        return *punchCache_.Rate;
    }

    void AddNumeric(const TPunchReader& punch, TDateTime punchDate, const TNumeric& numeric) {
        if (Trim(numeric.EDCode).empty()) return;
        double value = numeric.Prompt == 0   ? punch.I()
                       : numeric.Prompt == 1 ? punch.J()
                                             : punch.K();
        TTimeClockRec& rec = AddRec();
        rec.EDCode = numeric.EDCode;
        rec.PunchDate = punchDate;
        rec.Amount = value;
        AddMappedFields(rec, punch);
        rec.RateCode.clear();
    }

    // A category whose code position is empty gives a blank E/D code: the payroll could not
    // book such a line, so it is a problem of that category.
    const TSharedText& Translate(const std::string& category) {
        const TSharedText& code = codes_.Get(category, [this](const std::string& c) {
            return TSharedText(translator_.Translate(c));
        });
        if (code.empty())
            throw ETranslationProblem{
                "blank:" + Trim(category),
                Format("The pay code category <%s> translates to a blank E/D code",
                       Trim(category))};
        return code;
    }

    void AddPunchTimes(TTimeClockRec& rec, const TPunchReader& punch) {
        if (!punchCache_.TimesRead) {
            std::string inText, outText;
            std::string_view in = TrimmedView(punch.InDT(inText));
            std::string_view out = TrimmedView(punch.OutDT(outText));
            if (in == "missing" || out == "missing")
                throw EqzException("There are missed punches still on record");
            punchCache_.In = StdDateTimeToDateTime(in);
            punchCache_.Out = StdDateTimeToDateTime(out);
            punchCache_.TimesRead = true;
        }
        rec.PunchIn = punchCache_.In;
        rec.PunchOut = punchCache_.Out;
    }

    // The labor fields of every line of a punch are the same: read once per punch.
    void AddMappedFields(TTimeClockRec& rec, const TPunchReader& punch) {
        if (!punchCache_.LaborRead) {
            punchCache_.Labor.clear();
            for (const auto& field : labor_)
                punchCache_.Labor.push_back(texts_.Get(MappedField(field, punch)));
            punchCache_.LaborRead = true;
        }
        for (size_t i = 0; i < labor_.size(); ++i) rec.*labor_[i].Target = punchCache_.Labor[i];
    }

    std::string MappedField(const TLaborField& field, const TPunchReader& punch) const {
        switch (field.Source) {
            case TLaborSource::X:
                return punch.X();
            case TLaborSource::Y:
                return punch.Y();
            case TLaborSource::Z:
                return punch.Z();
            case TLaborSource::HomeDepartment:
                return ee_.HomeDepartment();
            case TLaborSource::HomeLocation:
                return ee_.HomeLocation();
            case TLaborSource::HomeSupervisor:
                return ee_.HomeSupervisor();
            default:
                return {};
        }
    }

    // What the lines of one punch share, read at the first line that needs it.
    struct TPunchCache {
        std::optional<double> Rate;
        bool TimesRead = false;
        TDateTime In, Out;
        bool LaborRead = false;
        std::vector<TSharedText> Labor;
    };

    ICommonLogger& logger_;
    TClassicPayCodeTranslator translator_;
    TTranslationMemo<TSharedText> codes_;
    const TVelCompanyDef& company_;
    TRecAppender out_;
    bool consolidated_;
    TCodeIndex blocked_;
    TFilter filter_;
    const TTCImportOptions& options_;
    std::vector<TLaborField> labor_;
    std::vector<TNumeric> numeric_;
    TClassicEmployee ee_;
    TPunchCache punchCache_;
    TSharedTextPool texts_;  // labor values, the same on many punches
    TProblemPlace place_;
};

// ---- TimeWorks Plus ----

// A time card line's attributes as the conversion reads them, found in one walk over the line:
// looking each up by name walked the line's attributes again for every value. The first
// attribute of a name counts, as a lookup by name finds it.
class TLineAttributes {
  public:
    enum TName {
        kIsDeleted,
        kTimeCardLineKind,
        kBaseCategory,
        kNonOTSeconds,
        kOT1Seconds,
        kOT2Seconds,
        kInIsMissing,
        kOutIsMissing,
        kCount
    };

    explicit TLineAttributes(pugi::xml_node line) : line_(line) {
        size_t left = kCount;
        for (pugi::xml_attribute a = line.first_attribute(); a && left; a = a.next_attribute()) {
            const char* name = a.name();
            const size_t length = std::strlen(name);
            for (size_t n = 0; n < kCount; ++n) {
                if (kNames[n].size() == length && !found_[n] &&
                    std::memcmp(kNames[n].data(), name, length) == 0) {
                    found_[n] = a;
                    --left;
                    break;
                }
            }
        }
    }

    static const char* Name(TName name) { return kNames[name].data(); }
    // "" where the line has no such attribute.
    const char* Value(TName name) const { return found_[name].value(); }
    // A number the line must have.
    double Float(TName name) const {
        if (!found_[name])
            throw EqzException(
                Format("XML attribute \"%s\" not found in \"%s\"", Name(name), line_.name()));
        return XmlTextToFloat(found_[name].value(), Name(name));
    }

  private:
    static constexpr std::string_view kNames[kCount] = {
        "IsDeleted",  "TimeCardLineKind", "BaseCategory", "NonOTSeconds",
        "OT1Seconds", "OT2Seconds",       "InIsMissing",  "OutIsMissing"};

    pugi::xml_node line_;
    pugi::xml_attribute found_[kCount];
};

// The line variables one conversion reads (the rate, the amount, labor and numeric mappings),
// found in one walk over a line's variables, at the first that is needed: looking each up by
// name walked them again for every value. Names are matched as a lookup by name matches them
// (trimmed, any case), and the first variable of a name counts.
class TLineVariables {
  public:
    // The slot of a variable the conversion reads.
    size_t Want(const std::string& name) {
        names_.push_back(Trim(name));
        return names_.size() - 1;
    }

    void Start(pugi::xml_node variables) {
        variables_ = variables;
        read_ = false;
    }

    // The trimmed text of the variable, "" when the line has none.
    std::string_view Text(size_t slot) {
        if (!read_) Read();
        return texts_[slot];
    }

  private:
    void Read() {
        texts_.assign(names_.size(), std::string_view());
        found_.assign(names_.size(), 0);
        storage_.clear();
        storage_.reserve(names_.size());  // views into it must stay put
        size_t left = names_.size();
        for (pugi::xml_node child = variables_.first_child(); child && left;
             child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            std::string_view name = TrimmedView(child.attribute("name").value());
            for (size_t slot = 0; slot < names_.size(); ++slot) {
                if (found_[slot] || name.size() != names_[slot].size() ||
                    !SameText(name, names_[slot]))
                    continue;
                found_[slot] = 1;
                --left;
                storage_.emplace_back();
                texts_[slot] = TrimmedView(ElementTextView(child, storage_.back()));
            }
        }
        read_ = true;
    }

    std::vector<std::string> names_;
    pugi::xml_node variables_;
    bool read_ = false;
    std::vector<std::string_view> texts_;
    std::vector<char> found_;
    std::vector<std::string> storage_;  // texts that are in parts in the document
};

class TGlueConverter {
  public:
    TGlueConverter(ICommonLogger& logger, const GetSiteRuleSetApiResult& ruleSet,
                   TTimeClockRecs& recs, const TTimeClockPeriod& period, bool consolidated,
                   const TTCImportOptions& options, const TVelCompanyDef& company,
                   TImportProblems& problems)
        : logger_(logger),
          translator_(ruleSet, logger),
          out_(recs, logger),
          period_(period),
          consolidated_(consolidated),
          filter_(options.EEFilter),
          options_(options),
          company_(company),
          labor_(LaborFields(options.LaborMapping, true)),
          periodBeginDay_(DateOf(period.Begin)),
          place_(problems) {
        for (auto& item : ParseNumericMapping(options.NumericMapping))
            if (!Trim(item.EDCode).empty())
                numeric_.push_back({vars_.Want(item.Name), item.EDCode});
        for (auto& field : labor_)
            if (field.Source == TLaborSource::Variable)
                field.VariableSlot = vars_.Want(field.Variable);
        rateSlot_ = vars_.Want("PAYRATE");
        amountSlot_ = vars_.Want("AMOUNT");
    }

    void Convert(const TXMLChildElements& cards, IProgressIndicator* progress) {
        TLogBlockScope block(logger_, "Converting TimeWorks Plus cards to Velmora format");
        try {
            out_.Reserve(cards.CountDescendants("Line"));  // as for classic punches
            TProgressScope converted(progress, kConvertingCards, cards.Count());
            for (int i = 0; i < cards.Count(); ++i) {
                const TXMLElement card = cards.Item(i);  // read now, dropped after conversion
                ConvertCard(card.Node, i + 1);
                converted.Step();
            }
        } catch (...) {
            logger_.PassthroughException();
        }
    }

    void Discard() { out_.Discard(); }

  private:
    struct TEmployee {
        pugi::xml_node Node;
        TSharedText Code, FirstName, LastName;
        // Employee variables at the period end, read when first needed.
        mutable std::optional<std::string> Department, Location, Supervisor;
    };

    const std::string& EEVar(std::optional<std::string>& cache, const char* name) const {
        if (!cache) cache = GetEEVar(ee_.Node, name, period_.End);
        return *cache;
    }

    // A time card that cannot be converted is one problem; its lines are dropped and the next
    // card is converted all the same.
    void ConvertCard(pugi::xml_node card, int number) {
        TLogBlockScope block(logger_, "Converting TimeWorks Plus card to Velmora format");
        const size_t mark = out_.Size();
        try {
            pugi::xml_node employeeNode = card.child("Employee");
            place_.Card(Trim(employeeNode.attribute("EmployeeCode").value()),
                        JoinName(employeeNode.attribute("FirstName").value(),
                                 employeeNode.attribute("LastName").value()),
                        number);
            pugi::xml_node employee = RequiredChild(card, "Employee");
            ee_ = TEmployee();
            ee_.Node = employee;
            ee_.Code = Trim(employee.attribute("EmployeeCode").value());
            logger_.LogContextItem("Employee Code", ee_.Code);
            if (!filter_.Allows(filter_.Kind() == 1 ? EEVar(ee_.Location, "Location") : "",
                                filter_.Kind() == 2 ? EEVar(ee_.Department, "Department") : "")) {
                logger_.LogDebug("Employee doesn't pass filter");
                return;
            }
            std::string endDate = OptionalChildText(employee, "EndDate");
            if (!Trim(endDate).empty() && StdDateToDate(endDate) < period_.Begin) {
                logger_.LogDebug("Employee end date is before period begin date");
                return;
            }
            std::string beginDate = OptionalChildText(employee, "BeginDate");
            if (!Trim(beginDate).empty() && StdDateToDate(beginDate) > period_.End) {
                logger_.LogDebug("Employee begin date is after period end date");
                return;
            }
            if (IsTrueText(employee.attribute("ExportBlock").value())) {
                logger_.LogDebug("Employee export is blocked");
                return;
            }
            if (consolidated_ &&
                !SameText(EEVar(ee_.Location, "Location"), Trim(company_.CustomCompanyNumber))) {
                logger_.LogDebug("Employee belongs to other company");
                return;
            }
            if (ee_.Code.empty()) throw EqzException("Employee doesn't have Employee Code");
            ee_.FirstName = Trim(employee.attribute("FirstName").value());
            ee_.LastName = Trim(employee.attribute("LastName").value());
            pugi::xml_node lines = RequiredChild(card, "Lines");
            int number = 0;
            for (pugi::xml_node line = lines.first_child(); line; line = line.next_sibling())
                if (line.type() == pugi::node_element) ConvertLineChecked(line, ++number);
        } catch (...) {
            out_.Truncate(mark);
            place_.Add(TProblemSeverity::Error, FirstLineDate(card), Format("time card %d", number),
                       CurrentExceptionMessage());
        }
    }

    static std::string LineDateText(pugi::xml_node line) {
        pugi::xml_node reporting = line.child("ReportingDate");
        return reporting ? NodeText(reporting) : OptionalChildText(line, "PostDate");
    }

    static std::string FirstLineDate(pugi::xml_node card) {
        pugi::xml_node lines = card.child("Lines");
        for (pugi::xml_node line = lines.first_child(); line; line = line.next_sibling())
            if (line.type() == pugi::node_element) return Trim(LineDateText(line));
        return {};
    }

    // A line that cannot be converted is one problem (or counts towards the problem of its
    // pay category); its import lines are dropped.
    void ConvertLineChecked(pugi::xml_node line, int number) {
        const size_t mark = out_.Size();
        lineNumber_ = number;
        try {
            ConvertLine(line);
        } catch (const ETranslationProblem& problem) {
            out_.Truncate(mark);
            AddLineProblem(TProblemSeverity::Error, line, problem.Message, problem.Key);
        } catch (...) {
            out_.Truncate(mark);
            AddLineProblem(TProblemSeverity::Error, line, CurrentExceptionMessage());
        }
    }

    void AddLineProblem(TProblemSeverity severity, pugi::xml_node line, const std::string& what,
                        const std::string& key = {}) {
        place_.Add(severity, Trim(LineDateText(line)),
                   Format("time card %d, line %d", place_.CardNumber(), lineNumber_), what, key);
    }

    void ConvertLine(pugi::xml_node line) {
        attributes_ = TLineAttributes(line);
        if (IsTrueText(attributes_.Value(TLineAttributes::kIsDeleted))) return;
        if (!SameText(TrimmedView(attributes_.Value(TLineAttributes::kTimeCardLineKind)), "Normal"))
            return;
        line_ = line;
        lineCache_ = TLineCache();
        vars_.Start(RequiredChild(line, "Variables"));
        lineDate_ = StdDateToDate(LineDateText(line));
        if (lineDate_ < periodBeginDay_ || lineDate_ > period_.End)
            throw EqzException(
                Format("The time card line of %s lies outside the pay period %s - %s",
                       FormatDate(lineDate_, '-'), FormatDate(period_.Begin, '-'),
                       FormatDate(period_.End, '-')));
        std::string category(TrimmedView(attributes_.Value(TLineAttributes::kBaseCategory)));
        if (category.empty()) category = "Regular";
        logger_.LogDebug("cat=<" + category + ">");

        AddHours(category, TLineAttributes::kNonOTSeconds);
        const TGlueCategoryRec& definition = BaseCategory(category);
        AddHours(definition.OT1Name, TLineAttributes::kOT1Seconds);
        AddHours(definition.OT2Name, TLineAttributes::kOT2Seconds);
        AddAmount(Translate(category), vars_.Text(amountSlot_));
        for (const auto& item : numeric_) AddAmount(item.EDCode, vars_.Text(item.Slot));
    }

    TTimeClockRec& AddRec() {
        TTimeClockRec& rec = out_.AddRec();
        rec.EECode = ee_.Code;
        rec.FirstName = ee_.FirstName;
        rec.LastName = ee_.LastName;
        return rec;
    }

    void AddHours(const std::string& category, TLineAttributes::TName attribute) {
        double seconds = attributes_.Float(attribute);
        if (seconds < 0)
            AddLineProblem(
                TProblemSeverity::Note, line_,
                Format("A negative correction of %s seconds (%s, %s) is not imported",
                       FloatToText(seconds), TLineAttributes::Name(attribute), category));
        if (!(seconds > 0)) return;
        TSharedText edCode = Translate(category);
        TTimeClockRec& rec = AddRec();
        rec.EDCode = std::move(edCode);
        rec.PunchDate = lineDate_;
        rec.Hours = seconds / 3600.0;
        if (options_.RateImport == riSwipeClockRates) {
            if (!lineCache_.RateRead) {
                std::string_view rate = vars_.Text(rateSlot_);
                if (!rate.empty()) lineCache_.Rate = XmlTextToFloat(rate, "PAYRATE");
                lineCache_.RateRead = true;
            }
            rec.Rate = lineCache_.Rate;
        }
        AddPunchTimes(rec);
        AddMappedFields(rec);
    }

    const TSharedText& Translate(const std::string& category) {
        return codes_.Get(category, [this](const std::string& c) {
            return TSharedText(translator_.Translate(c));
        });
    }
    const TGlueCategoryRec& BaseCategory(const std::string& category) {
        return definitions_.Get(
            category, [this](const std::string& c) { return translator_.BaseCategory(c); });
    }

    void AddAmount(const TSharedText& edCode, std::string_view amountText) {
        std::string_view text = TrimmedView(amountText);
        if (text.empty()) return;
        double amount = XmlTextToFloat(text, "AMOUNT");
        if (amount < 0)
            AddLineProblem(TProblemSeverity::Note, line_,
                           Format("A negative amount of %s (E/D %s) is not imported",
                                  std::string(text), edCode.str()));
        if (!(amount > 0)) return;
        TTimeClockRec& rec = AddRec();
        rec.EDCode = edCode;
        rec.PunchDate = lineDate_;
        rec.Amount = amount;
        AddMappedFields(rec);
    }

    void AddPunchTimes(TTimeClockRec& rec) {
        if (!lineCache_.TimesRead) {
            if (IsTrueText(attributes_.Value(TLineAttributes::kInIsMissing)) ||
                IsTrueText(attributes_.Value(TLineAttributes::kOutIsMissing)))
                throw EqzException("There are missed punches still on record");
            std::string inText, outText;
            std::string_view in = TrimmedView(ChildTextView(line_, "InDT", inText));
            std::string_view out = TrimmedView(ChildTextView(line_, "OutDT", outText));
            if (!in.empty()) lineCache_.In = StdDateTimeToDateTime(in);
            if (!out.empty()) lineCache_.Out = StdDateTimeToDateTime(out);
            lineCache_.TimesRead = true;
        }
        rec.PunchIn = lineCache_.In;
        rec.PunchOut = lineCache_.Out;
    }

    // The labor fields of every import line of a time card line are the same: read once.
    void AddMappedFields(TTimeClockRec& rec) {
        if (!lineCache_.LaborRead) {
            lineCache_.Labor.clear();
            for (const auto& field : labor_)
                lineCache_.Labor.push_back(texts_.Get(MappedField(field)));
            lineCache_.LaborRead = true;
        }
        for (size_t i = 0; i < labor_.size(); ++i) rec.*labor_[i].Target = lineCache_.Labor[i];
    }

    std::string_view MappedField(const TLaborField& field) {
        switch (field.Source) {
            case TLaborSource::HomeDepartment:
                return EEVar(ee_.Department, "Department");
            case TLaborSource::HomeLocation:
                return EEVar(ee_.Location, "Location");
            case TLaborSource::HomeSupervisor:
                return EEVar(ee_.Supervisor, "Supervisor");
            case TLaborSource::Variable:
                return vars_.Text(field.VariableSlot);
            default:
                return {};
        }
    }

    // What the import lines of one time card line share, read at the first that needs it.
    struct TLineCache {
        bool RateRead = false;
        std::optional<double> Rate;
        bool TimesRead = false;
        std::optional<TDateTime> In, Out;
        bool LaborRead = false;
        std::vector<TSharedText> Labor;
    };

    ICommonLogger& logger_;
    TGluePayCodeTranslator translator_;
    TTranslationMemo<TSharedText> codes_;
    TTranslationMemo<TGlueCategoryRec> definitions_;
    TRecAppender out_;
    TTimeClockPeriod period_;
    bool consolidated_;
    TFilter filter_;
    const TTCImportOptions& options_;
    const TVelCompanyDef& company_;
    std::vector<TLaborField> labor_;
    struct TNumeric {
        size_t Slot;  // of the line variable
        TSharedText EDCode;
    };
    std::vector<TNumeric> numeric_;
    TEmployee ee_;
    TDateTime periodBeginDay_;
    pugi::xml_node line_;
    TLineAttributes attributes_{pugi::xml_node()};
    TLineVariables vars_;
    size_t rateSlot_ = 0, amountSlot_ = 0;
    TLineCache lineCache_;
    TDateTime lineDate_;
    int lineNumber_ = 0;
    TSharedTextPool texts_;  // labor values, the same on many lines
    TProblemPlace place_;
};

}  // namespace

TStringSet GetBlockedEmployees(ICommonLogger& logger, const TXMLNewDataSet& employees) {
    TLogBlockScope block(logger, "Making list of TimeWorks employees with blocked export");
    TStringSet blocked;
    TCodeIndex seen;  // the set's own lookup is a scan; keep adding linear
    try {
        for (int i = 0; i < employees.Count(); ++i) {
            TLogBlockScope recordBlock(logger, "Inspecting TimeWorks employee record");
            try {
                TXMLEmployees employee = employees.Employees(i);
                logger.LogContextItem("First Name", employee.FirstName());
                logger.LogContextItem("Last Name", employee.LastName());
                logger.LogContextItem("Employee Code", employee.EmployeeCode());
                if (employee.Has("ExportBlock") && employee.ExportBlock()) {
                    std::string code = Trim(employee.EmployeeCode());
                    if (seen.insert(code).second) blocked.Add(code);
                }
            } catch (...) {
                logger.StopException();  // a record that does not read is skipped
            }
        }
    } catch (...) {
        logger.PassthroughException();
    }
    return blocked;
}

void ConvertClassicToVelTC(ICommonLogger& logger, const TXMLResponseType& siteCards,
                           const TVelCompanyDef& company, TTimeClockRecs& recs, bool consolidated,
                           const TStringSet& blocked, const TTCImportOptions& options,
                           TImportProblems& problems, IProgressIndicator* progress) {
    recs.clear();
    TXMLCardReportType report = siteCards.CardReport();
    TClassicConverter converter(logger, report.Site(), company, recs, consolidated, blocked,
                                options, problems);
    try {
        converter.Convert(report.Cards(), progress);
    } catch (...) {
        converter.Discard();
        throw;
    }
}

void ConvertGlueToVelTC(ICommonLogger& logger, const TXMLDoc& timeCards,
                        const GetSiteRuleSetApiResult& ruleSet, TTimeClockRecs& recs,
                        const TTimeClockPeriod& period, bool consolidated,
                        const TTCImportOptions& options, const TVelCompanyDef& company,
                        TImportProblems& problems, IProgressIndicator* progress) {
    recs.clear();
    if (!timeCards.HasDocumentElement()) return;
    const TXMLChildElements cards = TimeCardItems(timeCards);
    TGlueConverter converter(logger, ruleSet, recs, period, consolidated, options, company,
                             problems);
    try {
        converter.Convert(cards, progress);
    } catch (...) {
        converter.Discard();
        throw;
    }
}
