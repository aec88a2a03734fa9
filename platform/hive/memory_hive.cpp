// The in-memory hive: the same rules as the file hive, for tests.
#include "hive.h"

#include <map>

namespace sorvane {

namespace {

// One key of the tree. Its folded name is the map key in the parent, so lookups ignore case and
// iteration follows folded order; the spelling is kept beside it for listing.
struct Node {
    QString name;  // as first spelt
    std::map<QString, Node> keys;  // by folded name
    std::map<QString, std::pair<QString, HiveValue>> values;  // folded → (spelt name, value)
};

// Keeps the whole tree in root_. Reads go through Find, which adds nothing; creating and writing
// go through Make, which adds what is missing. The Node pointers they return survive the adding of
// other keys, but not the erasing of their own key or a rollback that replaces root_.
class MemoryHive final : public Hive {
public:
    QString Location() const override { return QStringLiteral(":memory:"); }
    QString ErrorText() const override { return error_; }

    bool KeyExists(const QString& key) override { return Find(key) != nullptr; }

    bool CreateKey(const QString& key) override { return Make(key) != nullptr; }

    QStringList SubKeys(const QString& key) override
    {
        QStringList names;
        if (const Node* n = Find(key)) {
            for (const auto& [folded, child] : n->keys)
                names << child.name;
        }
        return names;
    }

    QStringList ValueNames(const QString& key) override
    {
        QStringList names;
        if (const Node* n = Find(key)) {
            for (const auto& [folded, value] : n->values)
                names << value.first;
        }
        return names;
    }

    int CountValues(const QString& key) override
    {
        const Node* n = Find(key);
        return n ? int(n->values.size()) : 0;
    }

    bool DeleteTree(const QString& key) override
    {
        const QStringList path = SplitKeyPath(key);
        if (path.isEmpty()) {
            error_ = QStringLiteral("the root of a hive cannot be deleted");
            return false;
        }
        // For "A\B\C" this finds "A\B" and erases its entry "c"; for "A" alone the joined path is
        // empty and Find answers the root. Erasing the entry destroys the whole subtree with it.
        Node* parent = Find(path.mid(0, path.size() - 1).join(u'\\'));
        if (parent)
            parent->keys.erase(FoldName(path.last()));
        return true;
    }

    std::optional<HiveValue> ReadValue(const QString& key, const QString& name) override
    {
        const Node* n = Find(key);
        if (!n)
            return std::nullopt;
        auto it = n->values.find(FoldName(name));
        if (it == n->values.end())
            return std::nullopt;
        return it->second.second;
    }

    bool WriteValue(const QString& key, const QString& name, const HiveValue& value) override
    {
        // Both refusals come before Make, so a refused write leaves no new empty key behind.
        if (!IsHiveType(value.type)) {
            error_ = QStringLiteral("invalid value type %1").arg(uint(value.type));
            return false;
        }
        if (BatchDoomed()) {
            error_ = QStringLiteral("not written: the batch was abandoned");
            return false;
        }
        Node* n = Make(key);
        // A name already present in any case keeps its first spelling and only the value changes:
        // writing "Size" and then "SIZE" still lists "Size".
        auto [it, added] = n->values.try_emplace(FoldName(name), name, value);
        if (!added)
            it->second.second = value;
        return true;
    }

    bool DeleteValue(const QString& key, const QString& name) override
    {
        if (Node* n = Find(key))
            n->values.erase(FoldName(name));
        return true;
    }

    bool BeginBatch() override
    {
        // The outermost batch copies the tree; inner ones only raise the depth, so the rollback
        // point stays the state before the first BeginBatch.
        if (depth_++ == 0) {
            saved_ = root_;
            doomed_ = false;
        }
        return true;
    }

    bool EndBatch(bool commit) override
    {
        if (depth_ == 0) {
            error_ = QStringLiteral("no batch to end");
            return false;
        }
        // Doom sticks: after two begins, EndBatch(false) and then EndBatch(true) take depth_ from
        // 2 to 0, and the second call restores the copy and answers false.
        doomed_ = doomed_ || !commit;
        if (--depth_ > 0)
            return commit;
        if (doomed_) {
            root_ = std::move(saved_);
            saved_ = {};
            return false;
        }
        saved_ = {};
        return true;
    }

    int BatchDepth() const override { return depth_; }
    // doomed_ stays set after a rollback until the next outermost BeginBatch, so the depth is
    // tested too.
    bool BatchDoomed() const override { return depth_ > 0 && doomed_; }
    bool ReadOnly() const override { return false; }

private:
    Node* Find(const QString& key)
    {
        Node* n = &root_;
        for (const QString& name : SplitKeyPath(key)) {
            auto it = n->keys.find(FoldName(name));
            if (it == n->keys.end())
                return nullptr;
            n = &it->second;
        }
        return n;
    }

    Node* Make(const QString& key)
    {
        Node* n = &root_;
        for (const QString& name : SplitKeyPath(key)) {
            auto [it, added] = n->keys.try_emplace(FoldName(name));
            if (added)
                it->second.name = name;
            n = &it->second;
        }
        return n;
    }

    Node root_;
    Node saved_;
    int depth_ = 0;
    bool doomed_ = false;
    QString error_;
};

} // namespace

std::unique_ptr<Hive> NewMemoryHive() { return std::make_unique<MemoryHive>(); }

} // namespace sorvane
