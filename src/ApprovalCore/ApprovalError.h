#pragma once
#include <stdexcept>
#include <string>

namespace ApprovalCore {

// The error of signing, keys and approval files. Its description is the sentence for the
// person and nothing else.
class ApprovalError : public std::runtime_error {
public:
    enum class Kind {
        refused,        // a request or field that must not be signed, or a file that could not be changed
        secureEnclave,  // the device key could not be created, opened or used
    };

    static ApprovalError refused(const std::string& sentence) { return ApprovalError(Kind::refused, sentence); }
    static ApprovalError secureEnclave(const std::string& sentence) {
        return ApprovalError(Kind::secureEnclave, sentence);
    }

    Kind kind() const { return kind_; }
    std::string sentence() const { return what(); }

    bool operator==(const ApprovalError& other) const {
        return kind_ == other.kind_ && std::string(what()) == other.what();
    }

private:
    ApprovalError(Kind kind, const std::string& sentence) : std::runtime_error(sentence), kind_(kind) {}
    Kind kind_;
};

}  // namespace ApprovalCore
