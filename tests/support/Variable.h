#pragma once
// Sets (nullopt: unsets) an environment variable for the life of the object, and puts
// back what it was before.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace testing_support {

class Variable {
  public:
    Variable(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str()))
            m_old = old;
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ~Variable() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace testing_support
