#pragma once
// Tells whoever listens how each whole read of a set file went, wherever in the process it was
// made: the model marks the songs whose sets failed to read, be it in a probe, a build's merge,
// a render or an editor. The document's loads tell it; listeners run on the reading thread, so
// they must be quick and safe to call from any thread.
#include "document/ReadReason.h"
#include "foundation/Files.h"

#include <QString>
#include <functional>
#include <optional>

class SetReadWatch {
public:
    // The file read, and why it could not be read (none when it was read), with the file's stamp
    // taken before its bytes were read: a file saved while it was read is told apart.
    using Listener = std::function<void(const QString& path, const std::optional<ReadReason>& failure, const tressom::FileStamp& read)>;

    // Starts telling the listener; the token stops it.
    static int listen(Listener listener);
    // Once this returns, the listener is not running and is never called again.
    static void stopListening(int token);
    // Tells every listener (nothing to do when none listens).
    static void tell(const QString& path, const std::optional<ReadReason>& failure, const tressom::FileStamp& read);
};
