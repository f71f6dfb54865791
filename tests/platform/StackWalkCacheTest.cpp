// The stack walker's names kept by address: a name is looked up once while no module comes or
// goes; a module loaded or unloaded has every name looked up again, so that a name of code no
// longer there never comes back; and no more names are kept than the walker's limit.

#include "platform/StackWalk.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string SymbolAt(const void* address) {
    char name[256];
    int line = -1;
    return platform::FindSymbol(address, name, sizeof name, &line) ? name : "";
}

unsigned long long SymbolLookups() { return platform::GetSymbolCacheCounts().lookups; }

// A module of the tests, loaded for the object's life or until Unload.
class CTestModule {
public:
    explicit CTestModule(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~CTestModule() { Unload(); }
    CTestModule(const CTestModule&) = delete;
    CTestModule& operator=(const CTestModule&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    const unsigned char* Find(const char* name) const {
        return m_handle != nullptr ? static_cast<const unsigned char*>(dlsym(m_handle, name)) : nullptr;
    }
    void Unload() {
        if (m_handle != nullptr) dlclose(m_handle);
        m_handle = nullptr;
    }

private:
    void* m_handle;
};

// Whether the module of path is still in the process.
bool StillLoaded(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// The next lookup starts from no names kept (a module loaded and unloaded drops them).
void DropKeptNames() {
    CTestModule loadedAndUnloaded(SYMBOL_MODULE_ONE);
}

TEST(StackWalkCache, NameKeptUntilAModuleIsLoadedOrUnloaded) {
    DropKeptNames();
    const void* address = reinterpret_cast<const void*>(&platform::FindSymbol);
    const std::string expected = SymbolAt(address);
    ASSERT_EQ(0u, expected.rfind("platform::FindSymbol(", 0)) << expected;
    const unsigned long long first = SymbolLookups();
    EXPECT_EQ(expected, SymbolAt(address));
    EXPECT_EQ(first, SymbolLookups()) << "a name kept is not looked up again";

    CTestModule module(SYMBOL_MODULE_ONE);
    ASSERT_TRUE(module.IsLoaded()) << dlerror();
    EXPECT_EQ(expected, SymbolAt(address));
    EXPECT_EQ(first + 1, SymbolLookups()) << "a module loaded: looked up again";
    EXPECT_EQ(expected, SymbolAt(address));
    EXPECT_EQ(first + 1, SymbolLookups());
    EXPECT_EQ("symbol_module_one", SymbolAt(module.Find("symbol_module_one")));

    module.Unload();
    ASSERT_FALSE(StillLoaded(SYMBOL_MODULE_ONE));
    EXPECT_EQ(expected, SymbolAt(address));
    EXPECT_EQ(first + 3, SymbolLookups()) << "a module unloaded: looked up again";
}

// Another module of the same size loaded where one was unloaded puts its own code at the
// addresses kept: the name the first one gave must not be answered for them.
TEST(StackWalkCache, NameOfAnUnloadedModuleNeverComesBack) {
    CTestModule one(SYMBOL_MODULE_ONE);
    ASSERT_TRUE(one.IsLoaded()) << dlerror();
    const unsigned char* place = one.Find("symbol_module_one");
    ASSERT_NE(nullptr, place);
    EXPECT_EQ("symbol_module_one", SymbolAt(place));
    one.Unload();
    ASSERT_FALSE(StillLoaded(SYMBOL_MODULE_ONE));

    CTestModule two(SYMBOL_MODULE_TWO);
    ASSERT_TRUE(two.IsLoaded()) << dlerror();
    const unsigned char* other = two.Find("symbol_module_two");
    EXPECT_EQ("symbol_module_two", SymbolAt(other));
    // Whether or not the second module landed where the first stood, the first's name is gone.
    const std::string now = SymbolAt(place);
    EXPECT_NE("symbol_module_one", now);
    if (other == place) {
        EXPECT_EQ("symbol_module_two", now);
    }
}

// Distinct addresses past the limit: the names kept never pass it, all of them are dropped
// when it is reached, and every address is answered its own name before and after.
TEST(StackWalkCache, NamesKeptStayWithinTheLimit) {
    CTestModule module(SYMBOL_MODULE_ONE);
    ASSERT_TRUE(module.IsLoaded()) << dlerror();
    const unsigned char* table = module.Find("symbol_module_one_table");
    ASSERT_NE(nullptr, table);
    const size_t count = platform::kMostCachedSymbols + 100;
    SymbolAt(table);  // after the load, the names start from none
    const unsigned long long first = SymbolLookups();
    size_t most = 0;
    size_t wrong = 0;
    for (size_t i = 1; i < count; ++i) {
        if (SymbolAt(table + i) != "symbol_module_one_table") ++wrong;
        const size_t kept = platform::GetSymbolCacheCounts().kept;
        if (kept > most) most = kept;
    }
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(first + count - 1, SymbolLookups());
    EXPECT_EQ(platform::kMostCachedSymbols, most);
    // The first address was dropped with the others and is looked up again.
    EXPECT_EQ("symbol_module_one_table", SymbolAt(table));
    EXPECT_EQ(first + count, SymbolLookups());
    EXPECT_LE(platform::GetSymbolCacheCounts().kept, count - platform::kMostCachedSymbols + 1);
}

}  // namespace
