#pragma once
// A library loaded at run time by its file name (dlopen, its symbols kept to itself), bound
// entry by entry (dlsym) and closed (dlclose) when the object goes. The errors name the file
// and what the loader said, so that the caller can tell the user what to install.

#include <string>
#include <type_traits>

namespace korvane::platform {

class SharedLibrary {
  public:
    SharedLibrary() = default;
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // Loads `file` (a name the loader searches for, or a path), closing any library held
    // before. False, with the loader's reason in `error`, when it cannot be loaded.
    bool open(const std::string& file, std::string& error);
    bool loaded() const { return handle_ != nullptr; }
    // True when `file` is loaded into this process already (its initialisation has run).
    static bool alreadyLoaded(const std::string& file);
    // Closes the library; false (the library stays) when the loader refuses.
    bool close();
    // Keeps the library loaded until the process ends, for a library whose global state
    // must outlive every user of it.
    void keepLoaded() { handle_ = nullptr; }

    // The address of an entry, nullptr when the library has none of that name.
    void* symbol(const char* name) const;
    // Binds `slot` to the entry `name`. A missing entry leaves the slot null and adds its
    // name to `missing` (names separated by ", ").
    template <typename Function>
    bool bind(const char* name, Function& slot, std::string& missing) const {
        static_assert(std::is_pointer_v<Function>, "an entry is bound to a function pointer");
        slot = reinterpret_cast<Function>(symbol(name));
        if (slot == nullptr) {
            missing += missing.empty() ? name : std::string(", ") + name;
        }
        return slot != nullptr;
    }

    // The path the loader found the library at ("" while none is loaded).
    std::string path() const;

  private:
    void* handle_ = nullptr;
};

}  // namespace korvane::platform
