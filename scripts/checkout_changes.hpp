#pragma once
// The first run with a person's own data folder takes over what the person changed in the data
// folder of the checkout (as every earlier version wrote there): the changed files go to the
// person's folder, and the checkout's data/ is put back as its last commit has it, so that an update
// with `git pull` can change it again.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vexmoro {

// What the checkout's version control knows of its data folder.
class CheckoutHistory {
public:
    virtual ~CheckoutHistory() = default;
    // The files of data/ (relative to it) that differ from the last commit: changed, new or removed.
    virtual std::vector<std::string> changed_data_files() = 0;
    // data/<relative> as the last commit holds it; none when the commit has no such file.
    virtual std::optional<std::string> committed(const std::string& relative) = 0;
    // Puts data/<relative> back as the last commit holds it (the file and the index).
    virtual bool restore(const std::string& relative) = 0;
};

// The history git keeps of the checkout at `root`; none when `root` is no git checkout or git
// cannot be run.
std::unique_ptr<CheckoutHistory> git_history(const std::string& root);

// For the first run with `user_folder` (which does not exist yet): makes it, and moves every
// regular file of `data_folder` that differs from `history`'s last commit into it (a changed JSON
// file with the committed one as its ".shipped" copy, so that only the person's changes count as
// theirs), then puts each back as committed. Nothing the person made is removed: what is no
// regular file (a symbolic link, a FIFO) or cannot be read stays where it is, as it is; a file
// the version control ignores is not looked at. Says in one line on `notice` what it moved, and
// in another what it left. `history` may be null (nothing to move). OSError when the folder or a
// file cannot be written (naming the person's folder, and what chose it, when that cannot be
// made): what was moved so far stays moved.
void keep_checkout_changes(const std::string& user_folder, const std::string& data_folder, CheckoutHistory* history,
                           std::ostream& notice);

}  // namespace vexmoro
