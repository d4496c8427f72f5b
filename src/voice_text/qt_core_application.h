#pragma once

#include <optional>

#include <QCoreApplication>

namespace velmora {

// Qt SQL loads its SQLite driver only with an application object; velmora-voice has none of its own.
class QtCoreApplication {
public:
    QtCoreApplication()
    {
        if (!QCoreApplication::instance())
            application_.emplace(argc_, argv_);
    }

private:
    static inline char name_[] = "velmora-voice";
    static inline char* argv_[] = {name_, nullptr};
    static inline int argc_ = 1;
    std::optional<QCoreApplication> application_;
};

}  // namespace velmora
