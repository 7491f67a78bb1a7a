#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/DateTime.h"

using TBytes = std::vector<uint8_t>;

enum class TVariantKind { Null, Text, Integer, Float, DateTime, Boolean, Blob };

// A value of one of the kinds settings, tables and XML-RPC carry.
class TVariant {
public:
    TVariant() = default;
    TVariant(const char* text) : value_(std::string(text)) {}
    TVariant(std::string text) : value_(std::move(text)) {}
    TVariant(int value) : value_(static_cast<int64_t>(value)) {}
    TVariant(int64_t value) : value_(value) {}
    TVariant(double value) : value_(value) {}
    TVariant(TDateTime value) : value_(value) {}
    TVariant(bool value) : value_(value) {}
    TVariant(TBytes bytes) : value_(std::move(bytes)) {}

    TVariantKind Kind() const { return static_cast<TVariantKind>(value_.index()); }
    bool IsNull() const { return Kind() == TVariantKind::Null; }

    // Conversions; each throws EqzException when the value does not convert.
    std::string AsText() const;  // the variant text: "True"/"False", DateToText, "." decimals
    int64_t AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;  // also from "True"/"False"/"1"/"0" (any case)
    const TBytes& AsBytes() const;

    // A value of the given kind converted from this one (Null gives Null).
    TVariant ConvertTo(TVariantKind kind) const;

    bool operator==(const TVariant& other) const = default;

private:
    std::variant<std::monostate, std::string, int64_t, double, TDateTime, bool, TBytes> value_;
};
