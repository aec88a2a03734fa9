// The engine's "process" menu: every process of the shared table with its
// own sub-menu to end it or to change its priority class or its processors.
//
// The list is made when the menu opens (after a refresh of the table) and
// each process's sub-menu only when it opens, so that a closed menu costs
// nothing and the processors of a process are asked for only when shown.
// Entries carry the identity of their process (pid and start time), so an
// action hits the process that was listed or none: never one that took its
// pid in the meantime. Texts are language texts 186 to 196; a failed action
// is reported through OnError with the action's number.
#pragma once

#include "qm_process.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;

namespace sorvane {

enum _taskaction : int { TASK_TERMINATE = 0, TASK_KILL = 1, TASK_PRIORITY = 2, TASK_AFFINITY = 3 };

class _taskmenu : public QObject {
    Q_OBJECT
public:
    // menu: the engine's menu entry (kept, not owned). cache: connected for
    // the menu's life.
    _taskmenu(QMenu* menu, _processcache* cache);
    ~_taskmenu() override;

    // PROCESS_SORT_NAME or PROCESS_SORT_PID.
    int SortKey = PROCESS_SORT_NAME;
    std::function<void(int action)> OnError;

    QMenu* Menu() const { return menu_; }
    // Lists the processes (the menu opens).
    _result Compile();
    // Releases the list (the menu has closed).
    void KERNEL_Destroy();
    // Runs an action on the listed process with this identity.
    _result KERNEL_Action(const QString& name, int64_t pid, int64_t startTime, int action, int tag);
    // Sets the captions from the language texts.
    void OnLanguageChanged();

private:
    // Fills the sub-menu of one process when it opens.
    void CompileProcess(QMenu* sub, const QString& name, int64_t pid, int64_t startTime);
    QString Text(int index, const char* fallback) const;

    QPointer<QMenu> menu_;
    _processcache* cache_;
};

} // namespace sorvane
