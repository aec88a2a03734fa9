// A dialog provider that answers from a script and records what it was
// asked, installed for the lifetime of the object.
#pragma once

#include <qm_dialogs.h>

#include <optional>

namespace sorvane::test {

class FakeDialogs final : public DialogProvider {
public:
    FakeDialogs() : previous_(SetDialogProvider(this)) {}
    ~FakeDialogs() override { SetDialogProvider(previous_); }

    // The next answers; an empty optional means Cancel.
    std::optional<TColor> color;
    std::optional<FontRec> font;
    std::optional<QString> file;
    std::optional<QString> folder;

    // What was asked.
    int calls = 0;
    TColor colorInitial = clNone;
    bool colorShared = false;
    FontRec fontInitial;
    FileRequest fileRequest;
    QString folderTitle, folderStart;

    bool PickColor(QWidget*, TColor initial, bool shared, TColor& chosen) override
    {
        ++calls;
        colorInitial = initial;
        colorShared = shared;
        return Answer(color, chosen);
    }
    bool PickFont(QWidget*, const FontRec& initial, FontRec& chosen) override
    {
        ++calls;
        fontInitial = initial;
        return Answer(font, chosen);
    }
    bool OpenFile(QWidget*, const FileRequest& request, QString& chosen) override
    {
        ++calls;
        fileRequest = request;
        return Answer(file, chosen);
    }
    bool PickFolder(QWidget*, const QString& title, const QString& start, QString& chosen) override
    {
        ++calls;
        folderTitle = title;
        folderStart = start;
        return Answer(folder, chosen);
    }

private:
    template <class T>
    static bool Answer(const std::optional<T>& answer, T& chosen)
    {
        if (!answer)
            return false;
        chosen = *answer;
        return true;
    }

    DialogProvider* previous_;
};

} // namespace sorvane::test
