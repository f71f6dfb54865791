#pragma once
// The text form of one PARAMETER block as the parameter writer lays it out, for tests that
// build effect lists and PROGRAM sections by hand.

#include <string>

namespace test_support {

// Each line after indent, ended by "\r\n"; data is the text after DATA (no DATA line when empty).
inline std::string ParameterText(const std::string& indent, const std::string& name, const std::string& semantic,
                                 const std::string& type, int size, const std::string& data = "") {
    return indent + "PARAMETER\r\n" + indent + "  NAME \"" + name + "\"\r\n" + indent + "  SEMANTIC " + semantic +
           "\r\n" + indent + "  TYPE " + type + "\r\n" + indent + "  SIZE " + std::to_string(size) + "\r\n" +
           (data.empty() ? "" : indent + "  DATA " + data + "\r\n") + indent + "END_OF_PARAMETER\r\n";
}

}  // namespace test_support
