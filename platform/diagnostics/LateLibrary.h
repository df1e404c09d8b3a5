#pragma once
// A shared library opened the first time it is needed rather than at every start, for
// the ones only some runs use (ZIP archives, CSV files, a settings file).

#include <string>
#include <type_traits>

namespace diag {

class LateLibrary {
  public:
    // Opens `soname` and keeps it open for the program's life.
    explicit LateLibrary(const char* soname);

    // Points `into` at the symbol `name`: a function, or an object the library exports. A
    // symbol not found leaves it null and is named by WhyNot().
    template <typename Pointer>
    void Bind(const char* name, Pointer& into) {
        void* address = Find(name);
        if constexpr (std::is_function_v<std::remove_pointer_t<Pointer>>) {
            // POSIX guarantees dlsym's object pointer converts to a function pointer.
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
            into = reinterpret_cast<Pointer>(address);
        } else {
            into = static_cast<Pointer>(address);
        }
    }

    // Empty when the library and every symbol bound so far were found; otherwise why not,
    // beginning with the library's file name.
    std::string WhyNot() const;

  private:
    void* Find(const char* name);

    std::string m_soname;
    void* m_handle = nullptr;
    std::string m_loadError;  // the loader's reason, when the library did not open
    std::string m_missing;    // the symbols not found, comma-separated
};

}  // namespace diag
