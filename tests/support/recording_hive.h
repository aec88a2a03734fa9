// A hive that passes everything to another one and, while recording, keeps
// a line for every change in the order it was made. A hive lists values by
// name, so this is how a test sees the order in which settings are written.
#pragma once

#include "hive.h"

#include <QStringList>

#include <memory>

namespace sorvane::test {

class RecordingHive : public Hive {
public:
    // The inner hive must not be null, as each call below goes straight through it.
    explicit RecordingHive(std::shared_ptr<Hive> inner) : inner_(std::move(inner)) {}

    bool recording = false;
    QStringList changes;

    Hive& Inner() { return *inner_; }

    QString Location() const override { return inner_->Location(); }
    QString ErrorText() const override { return inner_->ErrorText(); }
    bool KeyExists(const QString& key) override { return inner_->KeyExists(key); }
    // Passed on without a line: changes shows value writes and deletions, not keys made on their
    // own.
    bool CreateKey(const QString& key) override { return inner_->CreateKey(key); }
    QStringList SubKeys(const QString& key) override { return inner_->SubKeys(key); }
    QStringList ValueNames(const QString& key) override { return inner_->ValueNames(key); }
    int CountValues(const QString& key) override { return inner_->CountValues(key); }
    bool DeleteTree(const QString& key) override
    {
        Record(QStringLiteral("delete [%1]").arg(key));
        return inner_->DeleteTree(key);
    }
    std::optional<HiveValue> ReadValue(const QString& key, const QString& name) override { return inner_->ReadValue(key, name); }
    bool WriteValue(const QString& key, const QString& name, const HiveValue& value) override
    {
        // Noted before the inner hive is asked, so a refused write appears as well. The three
        // texts go into one arg call, so a percent sign in a key is not taken for a place mark.
        Record(QStringLiteral("[%1] \"%2\"=%3").arg(key, name, Text(value)));
        return inner_->WriteValue(key, name, value);
    }
    bool DeleteValue(const QString& key, const QString& name) override
    {
        // The dash in place of a value marks a deletion.
        Record(QStringLiteral("[%1] \"%2\"=-").arg(key, name));
        return inner_->DeleteValue(key, name);
    }
    bool BeginBatch() override { return inner_->BeginBatch(); }
    // Lines noted inside a batch stay in changes even if it ends without commit.
    bool EndBatch(bool commit) override { return inner_->EndBatch(commit); }
    int BatchDepth() const override { return inner_->BatchDepth(); }
    bool BatchDoomed() const override { return inner_->BatchDoomed(); }
    bool ReadOnly() const override { return inner_->ReadOnly(); }

private:
    void Record(const QString& line)
    {
        if (recording)
            changes << line;
    }
    static QString Text(const HiveValue& v)
    {
        switch (v.type) {
        // Eight hex digits with leading zeros, so 255 becomes dword:000000ff.
        case REG_DWORD: return QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
        // Bytes 1 and 171 become hex:01,ab.
        case REG_BINARY: return QStringLiteral("hex:") + QString::fromLatin1(v.bytes.toHex(','));
        case REG_EXPAND_SZ: return QStringLiteral("expand:\"%1\"").arg(v.text);
        // Plain strings and types without a case of their own; quotes inside the text are kept as
        // they are.
        default: return u'"' + v.text + u'"';
        }
    }

    std::shared_ptr<Hive> inner_;
};

} // namespace sorvane::test
