#include <optional>
#include <string>

#include "components/Awindowsaver.h"
#include "os/Registry.h"
#include "support/GuiTest.h"

namespace {

class TSavedForm : public TForm {
public:
    TSavedForm(TComponent* Owner, const std::string& Path, bool AutoInit = false) : TForm(Owner)
    {
        Saver = new TAWindowSaver(this);
        Saver->AutoInit = AutoInit;
        Saver->SetRegistryPath(Path);
    }
    TAWindowSaver* Saver;
};

class WindowSaver : public GuiTest {
protected:
    WindowSaver() { Screen->SetSizeForTest(1024, 768); }
    ~WindowSaver() override { Screen->SetSizeForTest(0, 0); }

    static void Store(const std::string& Path, std::initializer_list<std::pair<const char*, int32_t>> Values)
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\" + Path + "\\Window", true));
        for (const auto& [name, value] : Values)
            registry.WriteInteger(name, value);
    }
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

    Store("Restore\\Maximised", {{"State", 2}});
    TSavedForm* maximised = NewForm<TSavedForm>(App.get(), "Restore\\Maximised");
    EXPECT_EQ(maximised->WindowState(), wsMaximized);
    EXPECT_FALSE(maximised->Visible()) << "a form its program keeps hidden stays hidden";
}

TEST_F(WindowSaver, AutoInitSizesAndCentresWhenNothingIsStored)
{
    EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), "Init\\Large", true)), (std::vector<int>{102, 77, 819, 614}));
    Screen->SetSizeForTest(640, 480);
    EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), "Init\\Small", true)), (std::vector<int>{20, 20, 600, 440}));
    Screen->SetSizeForTest(2560, 1600);
    EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), "Init\\Huge", true)), (std::vector<int>{640, 320, 1280, 960}));
    EXPECT_EQ(Bounds(NewForm<TSavedForm>(App.get(), "Init\\Off", false)), (std::vector<int>{0, 0, 320, 240}));
}

TEST_F(WindowSaver, ClosingSavesTheBoundsOfANormalFormOnlyTheStateOfAMaximisedOneAndNothingWhenMinimised)
{
    TSavedForm* form = NewForm<TSavedForm>(App.get(), "Save\\Form");
    form->SetBounds(30, 40, 500, 300);
    form->Close();
    for (const auto& [name, value] : {std::pair{"Left", 30}, {"Top", 40}, {"Width", 500}, {"Height", 300}, {"State", 0}})
        EXPECT_EQ(Stored("Save\\Form", name), value) << name;

    form->SetBounds(60, 70, 400, 200);
    form->SetWindowState(wsMaximized);
    form->Close();
    EXPECT_EQ(Stored("Save\\Form", "State"), 2);
    EXPECT_EQ(Stored("Save\\Form", "Left"), 30);

    form->SetWindowState(wsMinimized);
    form->Close();
    EXPECT_EQ(Stored("Save\\Form", "State"), 2);

    form->Saver->SetDesigning(true);
    form->SetWindowState(wsNormal);
    form->Close();
    EXPECT_EQ(Stored("Save\\Form", "State"), 2);
}

TEST_F(WindowSaver, ANewPathRestoresAtOnce)
{
    TSavedForm* form = NewForm<TSavedForm>(App.get(), "Path\\First");
    Store("Path\\Second", {{"Left", 11}, {"Top", 12}, {"Width", 333}, {"Height", 222}});
    form->Saver->SetRegistryPath("Path\\Second");
    EXPECT_EQ(Bounds(form), (std::vector<int>{11, 12, 333, 222}));
}

} // namespace
