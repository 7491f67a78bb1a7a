/*
 * Converts a TVariant between its kinds. Each As method switches on Kind(), reads the active
 * alternative with std::get, and either converts it or calls CannotConvert, which throws
 * EqzException showing the value as text. ConvertTo builds the target kind through these As
 * methods, so it follows their rules and fails where they fail.
 */
#include "common/Variant.h"

#include <cmath>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

[[noreturn]] void CannotConvert(const TVariant& value, const char* target) {
    // A blob is shown as "(blob)" rather than as its bytes.
    std::string shown = value.Kind() == TVariantKind::Blob ? "(blob)" : value.AsText();
    throw EqzException(Format("Could not convert variant value \"%s\" to %s", shown, target));
}

}  // namespace

std::string TVariant::AsText() const {
    switch (Kind()) {
        case TVariantKind::Null: return {};
        case TVariantKind::Text: return std::get<std::string>(value_);
        case TVariantKind::Integer: return std::to_string(std::get<int64_t>(value_));
        case TVariantKind::Float: return FloatToText(std::get<double>(value_));
        case TVariantKind::DateTime: return DateToText(std::get<TDateTime>(value_));
        case TVariantKind::Boolean: return std::get<bool>(value_) ? "True" : "False";
        case TVariantKind::Blob: {
            const TBytes& bytes = std::get<TBytes>(value_);
            // The bytes become characters unchanged, which mirrors how ConvertTo turns text into a
            // blob.
            return std::string(bytes.begin(), bytes.end());
        }
    }
    return {};
}

int64_t TVariant::AsInteger() const {
    switch (Kind()) {
        case TVariantKind::Integer: return std::get<int64_t>(value_);
        case TVariantKind::Boolean: return std::get<bool>(value_) ? 1 : 0;
        case TVariantKind::Float: {
            double d = std::get<double>(value_);
            // Values beyond ±9.2e18 are refused because int64 ends near 9.22e18 and llround would
            // overflow. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) CannotConvert(*this, "integer");
            return static_cast<int64_t>(std::llround(d));
        }
        case TVariantKind::Text: {
            int64_t result = 0;
            // The text must be a whole number after trimming, so "12.0" fails here even though
            // AsFloat reads it.
            if (!TryStrToInt64(std::get<std::string>(value_), result)) CannotConvert(*this, "integer");
            return result;
        }
        // Null, DateTime and Blob have no integer reading.
        default: CannotConvert(*this, "integer");
    }
}

double TVariant::AsFloat() const {
    switch (Kind()) {
        case TVariantKind::Float: return std::get<double>(value_);
        case TVariantKind::Integer: return static_cast<double>(std::get<int64_t>(value_));
        case TVariantKind::DateTime: return std::get<TDateTime>(value_).Value;
        case TVariantKind::Boolean: return std::get<bool>(value_) ? 1.0 : 0.0;
        case TVariantKind::Text: {
            double result = 0;
            if (!TryStrToFloat(std::get<std::string>(value_), result)) CannotConvert(*this, "float");
            return result;
        }
        default: CannotConvert(*this, "float");
    }
}

TDateTime TVariant::AsDateTime() const {
    switch (Kind()) {
        case TVariantKind::DateTime: return std::get<TDateTime>(value_);
        case TVariantKind::Float: return TDateTime(std::get<double>(value_));
        case TVariantKind::Integer: return TDateTime(static_cast<double>(std::get<int64_t>(value_)));
        case TVariantKind::Text: {
            const std::string& text = std::get<std::string>(value_);
            TDateTime result = TextToDate(text);
            // A blank text returns TextToDate's result without error. Any other text that yields a
            // zero date throws.
            if (result.IsZero() && !Trim(text).empty()) CannotConvert(*this, "date");
            return result;
        }
        default: CannotConvert(*this, "date");
    }
}

bool TVariant::AsBoolean() const {
    switch (Kind()) {
        case TVariantKind::Boolean: return std::get<bool>(value_);
        case TVariantKind::Integer: return std::get<int64_t>(value_) != 0;
        case TVariantKind::Float: return std::get<double>(value_) != 0.0;
        case TVariantKind::Text: {
            std::string text = Trim(std::get<std::string>(value_));
            // In text, only "1" and "-1" mean true and only "0" means false, so "2" or "yes"
            // throw. This differs from the Integer kind, where any nonzero value is true.
            if (SameText(text, "True") || text == "1" || SameText(text, "-1")) return true;
            if (SameText(text, "False") || text == "0") return false;
            CannotConvert(*this, "boolean");
        }
        default: CannotConvert(*this, "boolean");
    }
}

const TBytes& TVariant::AsBytes() const {
    // Only a Blob has bytes to return, and the reference points into this variant's own storage.
    if (Kind() != TVariantKind::Blob) CannotConvert(*this, "blob");
    return std::get<TBytes>(value_);
}

TVariant TVariant::ConvertTo(TVariantKind kind) const {
    // Null stays Null whatever kind is asked for, and a value already of that kind is returned as
    // a copy.
    if (IsNull() || kind == Kind()) return *this;
    switch (kind) {
        case TVariantKind::Null: return TVariant();
        case TVariantKind::Text: return TVariant(AsText());
        case TVariantKind::Integer: return TVariant(AsInteger());
        case TVariantKind::Float: return TVariant(AsFloat());
        case TVariantKind::DateTime: return TVariant(AsDateTime());
        case TVariantKind::Boolean: return TVariant(AsBoolean());
        case TVariantKind::Blob: {
            // Any kind becomes a blob through its text: Integer 42 becomes the bytes of "42".
            std::string text = AsText();
            return TVariant(TBytes(text.begin(), text.end()));
        }
    }
    return TVariant();
}
