/*
 * Tests of the window saver against registry stores. Each test writes values under a path with
 * Store, makes forms whose saver reads that path under a chosen root, and checks the restored
 * bounds, or checks with Stored what a Close wrote back. The fixture pins the screen to 1024x768
 * so the cut and centred sizes in the expectations can be worked out. Setting the registry path
 * restores at once, so every other saver property has to be set before it.
 */
#include <optional>
#include <unistd.h>
#include <string>

#include "components/Awindowsaver.h"
#include "os/Registry.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"

namespace {

// A form that owns its saver. AutoInit and RootKey are set before SetRegistryPath because the path
// change restores at once (see ANewPathRestoresAtOnce), and that restore must already see them.
class TSavedForm : public TForm {
public:
    TSavedForm(TComponent* Owner, const std::string& Path, bool AutoInit = false, TARegKeyType Root = rktCurrentUser)
        : TForm(Owner)
    {
        Saver = new TAWindowSaver(this);
        Saver->AutoInit = AutoInit;
        Saver->RootKey = Root;
        Saver->SetRegistryPath(Path);
    }
    TAWindowSaver* Saver;
};

class WindowSaver : public GuiTest {
protected:
    // Stores of its own for every test, also when a test runs again in the same process.
    WindowSaver()
    {
        UseFreshStateFolder();
        Screen->SetSizeForTest(1024, 768);
    }
    // Sets the test screen size to 0x0 once the test is over, so the pinned 1024x768 does not
    // carry over into code that runs later.
    ~WindowSaver() override { Screen->SetSizeForTest(0, 0); }

    // Writes each name/value pair as an integer under Path\\Window and creates the key if it is
    // missing. A failed open ends the test through ASSERT_TRUE.
    static void Store(const std::string& Path, std::initializer_list<std::pair<const char*, int32_t>> Values)
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\" + Path + "\\Window", true));
        for (const auto& [name, value] : Values)
            registry.WriteInteger(name, value);
    }
    // Reads one integer back from Path\\Window. It returns nullopt when the key or the value is
    // missing, so a test can tell a value never written from a stored zero.
    static std::optional<int32_t> Stored(const std::string& Path, const char* Name)
    {
        TRegistry registry;
        if (!registry.OpenKeyReadOnly("\\" + Path + "\\Window") || !registry.ValueExists(Name))
            return std::nullopt;
        return registry.ReadInteger(Name);
    }
    static std::vector<int> Bounds(TCustomForm* Form)
    {
        return {Form->Left(), Form->Top(), Form->Width(), Form->Height()};
    }
};

TEST_F(WindowSaver, RestoresWhatIsStoredWithinTheScreen)
{
    struct Case {
        const char* Path;
        std::initializer_list<std::pair<const char*, int32_t>> Values;
        std::vector<int> Bounds;
    };
    // TooWide keeps its position, and its size is cut to what is left of the screen: 1024-100=924
    // and 768-50=718. OffScreen falls back to 0,0 and only its height of 900 is cut, to 768.
    // OnlyLeft takes just the stored Left and leaves the top and the size at the form's own 0 and
    // 320x240.
    const Case cases[] = {
        {"Restore\\Plain", {{"Left", 10}, {"Top", 20}, {"Width", 300}, {"Height", 200}, {"State", 0}}, {10, 20, 300, 200}},
        {"Restore\\TooWide", {{"Left", 100}, {"Top", 50}, {"Width", 2000}, {"Height", 900}}, {100, 50, 924, 718}},
        // A stored position off the screen is not taken; the size is cut against where the form is.
        {"Restore\\OffScreen", {{"Left", 5000}, {"Top", -300}, {"Width", 800}, {"Height", 900}}, {0, 0, 800, 768}},
        {"Restore\\OnlyLeft", {{"Left", 40}}, {40, 0, 320, 240}},
    };
    for (const Case& c : cases) {
        Store(c.Path, c.Values);
        EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), c.Path)), c.Bounds) << c.Path;
    }

    // State 2 restores the form maximised, but restoring does not show the form.
    Store("Restore\\Maximised", {{"State", 2}});
    TSavedForm* maximised = NewForm<TSavedForm>(App.get(), "Restore\\Maximised");
    EXPECT_EQ(maximised->WindowState(), wsMaximized);
    EXPECT_FALSE(maximised->Visible()) << "a form its program keeps hidden stays hidden";
}

TEST_F(WindowSaver, AutoInitSizesAndCentresWhenNothingIsStored)
{
    // With nothing stored and AutoInit on, the expected bounds are centred: on 1024x768 a size of
    // 819x614 leaves (1024-819)/2≈102 and (768-614)/2=77.
    EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), "Init\\Large", true)), (std::vector<int>{102, 77, 819, 614}));
    Screen->SetSizeForTest(640, 480);
    // On 640x480 the expected size leaves a 20-pixel margin on every side: 640-2*20=600 and
    // 480-2*20=440.
    EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), "Init\\Small", true)), (std::vector<int>{20, 20, 600, 440}));
    Screen->SetSizeForTest(2560, 1600);
    // On 2560x1600 a size of 1280x960 centres at (2560-1280)/2=640 and (1600-960)/2=320.
    EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), "Init\\Huge", true)), (std::vector<int>{640, 320, 1280, 960}));
    // With AutoInit off and nothing stored, the form keeps its own bounds.
    EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), "Init\\Off", false)), (std::vector<int>{0, 0, 320, 240}));
}

TEST_F(WindowSaver, ClosingSavesTheBoundsOfANormalFormOnlyTheStateOfAMaximisedOneAndNothingWhenMinimised)
{
    TSavedForm* form = NewForm<TSavedForm>(App.get(), "Save\\Form");
    form->SetBounds(30, 40, 500, 300);
    form->Close();
    for (const auto& [name, value] : {std::pair{"Left", 30}, {"Top", 40}, {"Width", 500}, {"Height", 300}, {"State", 0}})
        EXPECT_EQ(Stored("Save\\Form", name), value) << name;

    // A maximised close writes State 2 but keeps the old bounds, so Left still reads 30 and not
    // 60.
    form->SetBounds(60, 70, 400, 200);
    form->SetWindowState(wsMaximized);
    form->Close();
    EXPECT_EQ(Stored("Save\\Form", "State"), 2);
    EXPECT_EQ(Stored("Save\\Form", "Left"), 30);

    // A minimised close writes nothing, so State still reads the 2 from before.
    form->SetWindowState(wsMinimized);
    form->Close();
    EXPECT_EQ(Stored("Save\\Form", "State"), 2);

    // While the saver is designing, a close writes nothing, even from the normal state.
    form->Saver->SetDesigning(true);
    form->SetWindowState(wsNormal);
    form->Close();
    EXPECT_EQ(Stored("Save\\Form", "State"), 2);
}

// The users root holds the user's own store under the user's id, the classes root is the
// machine's classes; a path under the users root that is no user's has no store, and the saver
// says so.
TEST_F(WindowSaver, TheUsersAndClassesRootsHaveTheirStores)
{
    // Under rktUsers the path must start with the current user's id to reach that user's own
    // store, HKEY_CURRENT_USER.
    const std::string uid = std::to_string(getuid());
    const struct {
        TARegKeyType Root;
        std::string Path;
        HKEY StoredRoot;
        std::string Stored;
    } cases[] = {
        {rktUsers, uid + "\\Software\\Saver", HKEY_CURRENT_USER, "\\Software\\Saver\\Window"},
        {rktClassesRoot, "Tikkora.Saver", HKEY_LOCAL_MACHINE, "\\Software\\Classes\\Tikkora.Saver\\Window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        TSavedForm* form = NewForm<TSavedForm>(App.get(), c.Path, false, c.Root);
        // LastError reports the failed read of a store that has not been written yet.
        EXPECT_EQ(form->Saver->LastError(), ERROR_FILE_NOT_FOUND) << "nothing stored yet";
        form->SetBounds(30, 40, 500, 300);
        form->Close();
        EXPECT_EQ(form->Saver->LastError(), ERROR_SUCCESS);
        TRegistry registry;
        registry.SetRootKey(c.StoredRoot);
        ASSERT_TRUE(registry.OpenKeyReadOnly(c.Stored));
        EXPECT_EQ(registry.ReadInteger("Width"), 500);

        TSavedForm* again = NewForm<TSavedForm>(App.get(), c.Path, false, c.Root);
        EXPECT_EQ(again->Saver->LastError(), ERROR_SUCCESS);
        EXPECT_EQ(Bounds(again), (std::vector<int>{30, 40, 500, 300}));
    }

    // "Software\\Nowhere" names no user id under the users root. Nothing is read, so AutoInit
    // gives the 1024x768 bounds, the close fails with ERROR_FILE_NOT_FOUND, and the default root
    // stays unwritten.
    TSavedForm* nowhere = NewForm<TSavedForm>(App.get(), "Software\\Nowhere", true, rktUsers);
    EXPECT_EQ(Bounds(nowhere), (std::vector<int>{102, 77, 819, 614})) << "nothing restored: initialised";
    nowhere->SetBounds(30, 40, 500, 300);
    nowhere->Close();
    EXPECT_EQ(nowhere->Saver->LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Stored("Software\\Nowhere", "Width"));
}

TEST_F(WindowSaver, ANewPathRestoresAtOnce)
{
    TSavedForm* form = NewForm<TSavedForm>(App.get(), "Path\\First");
    Store("Path\\Second", {{"Left", 11}, {"Top", 12}, {"Width", 333}, {"Height", 222}});
    // There is no store at Path\\First. Switching the path restores from the new store with no
    // Close and no new form.
    form->Saver->SetRegistryPath("Path\\Second");
    EXPECT_EQ(Bounds(form), (std::vector<int>{11, 12, 333, 222}));
}

} // namespace
