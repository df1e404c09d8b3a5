// The paired-device file and the pairing codes, on a real file in a folder of the test's
// own; the server and the browser around them are in PairingTest.py.

#include "platform/display/web/server/Devices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/display/web/server/PairingCodes.h"
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

namespace web {
namespace {

// The folders above m_file do not exist at first: a test that writes the file itself creates them,
// and the first test leaves that to Pair. m_dir has to stay declared before m_file, whose path is
// built from it.
class DevicesTest : public ::testing::Test {
  protected:
    testing_support::TempDir m_dir;
    std::filesystem::path m_file = m_dir.Path() / "state" / "quendrix" / "web-devices";
};

TEST_F(DevicesTest, CredentialsAreCheckedAndRevokedAcrossInstances) {
    Devices server(m_file);
    std::string why;
    const std::optional<std::string> credential = server.Pair("Chrome on Android", why);
    ASSERT_TRUE(credential) << why;
    // A credential is the device id, a dot and the secret. Check answers the id when both parts
    // fit.
    const std::string id = credential->substr(0, credential->find('.'));
    EXPECT_EQ(server.Check(*credential), id);

    struct stat st {};
    ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
    // Read and write for the owner, nothing for others. The next check makes sure that the secret
    // itself, the part after the dot, is not in the file.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(testing_support::FileText(m_file).find(credential->substr(id.size() + 1)),
              std::string::npos);

    // Forged or damaged credentials of that device, or of none.
    std::string otherSecret = *credential;
    // Changes the last character to another digit, so the length and form stay right and only the
    // secret is wrong.
    otherSecret.back() = otherSecret.back() == '0' ? '1' : '0';
    // These cover an empty text, a missing secret, a wrong one, a missing id, one character too
    // many, and the right secret under another id.
    const std::string cases[] = {"",
                                 id,
                                 id + ".",
                                 otherSecret,
                                 "." + credential->substr(id.size() + 1),
                                 *credential + "0",
                                 "ffffffff" + credential->substr(id.size())};
    for (const std::string& forged : cases)
        EXPECT_FALSE(server.Check(forged)) << forged;

    // Another process (the command) revokes it: the server's copy sees it at once.
    Devices command(m_file);
    std::string name;
    EXPECT_EQ(command.Revoke(id, name, why), Devices::Revoked::Done);
    EXPECT_EQ(name, "Chrome on Android");
    EXPECT_FALSE(server.Paired(id));
    EXPECT_FALSE(server.Check(*credential));
    // The device is gone after the first call, so revoking it again is reported as Unknown, not as
    // Done.
    EXPECT_EQ(command.Revoke(id, name, why), Devices::Revoked::Unknown);
}

TEST_F(DevicesTest, ExpiredAndForeignLinesAreDropped) {
    std::filesystem::create_directories(m_file.parent_path());
    const std::int64_t now = Devices::Now();
    // One past the lifetime, so just expired.
    const std::int64_t old = now - Devices::kLifetime.count() - 1;
    const std::string hash(64, 'a');
    // The fields are id, hash, two times and name, with tabs between them. The kept line has an
    // old first time and a current second one, so expiry must go by the second. The comment and
    // the malformed line are skipped without losing the lines after them.
    std::ofstream(m_file) << "# comment\n"
                          << "0000000a\t" << hash << "\t" << old << "\t" << old << "\told\n"
                          << "not a device\n"
                          << "0000000b\t" << hash << "\t" << old << "\t" << now << "\tkept\n";
    Devices devices(m_file);
    std::string why;
    const std::vector<Device> list = devices.List(why);
    ASSERT_EQ(list.size(), 1U) << why;
    EXPECT_EQ(list[0].name, "kept");
    EXPECT_FALSE(devices.Paired("0000000a"));
    // The next change writes the file without the expired device.
    ASSERT_TRUE(devices.Pair("new", why)) << why;
    EXPECT_EQ(testing_support::FileText(m_file).find("0000000a"), std::string::npos);
}

TEST_F(DevicesTest, AFileThatIsNoRegularFileIsRefused) {
    std::filesystem::create_directories(m_file.parent_path());
    // The link's target is created as a regular file right after, so what gets refused is the link
    // itself and not a missing file.
    std::filesystem::create_symlink(m_dir.Path() / "elsewhere", m_file);
    std::ofstream(m_dir.Path() / "elsewhere") << "";
    Devices devices(m_file);
    std::string why;
    EXPECT_FALSE(devices.Pair("x", why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(devices.List(why).empty());
}

TEST(DeviceNameTest, NamesTheBrowserAndSystem) {
    // Agents carry one another's names: the Android one also says Linux, and the Windows one names
    // three browsers. The more specific name has to win. An unknown agent is shown as it is,
    // without its control characters, and an empty one gets a general name.
    const struct {
        const char* agent;
        const char* name;
    } cases[] = {
        {"Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0 Mobile Safari/537.36",
         "Chrome on Android"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, "
         "like Gecko) Version/17.0 Mobile/15E148 Safari/604.1",
         "Safari on iPhone"},
        {"Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0",
         "Firefox on Android"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0 Safari/537.36 Edg/120.0",
         "Edge on Windows"},
        {"curl/8.0\t\x01\n", "curl/8.0"},
        {"", "a browser"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceName(c.agent), c.name) << c.agent;
}

TEST(PairingCodesTest, ACodeIsSingleUseAndExpires) {
    PairingCodes codes;
    // Times are passed in, so the test moves through a code's life without waiting.
    const auto start = PairingCodes::Clock::now();
    bool made = false;
    const std::string first = codes.Current(start, made);
    EXPECT_TRUE(made);
    EXPECT_EQ(first.size(), PairingCodes::kDigits);
    EXPECT_EQ(codes.Current(start + std::chrono::minutes(1), made), first);
    EXPECT_FALSE(made);
    // The code is accepted in the form shown to the user as well as in plain digits. Being
    // accepted uses it up, so the same code is wrong on the next line.
    EXPECT_EQ(codes.Try(ShownCode(first), start), PairingCodes::Result::Accepted);
    EXPECT_EQ(codes.Try(first, start), PairingCodes::Result::Wrong);

    // One not typed in time is no longer valid; the next page gets a new one.
    const std::string second = codes.Current(start, made);
    EXPECT_TRUE(made);
    // Exactly kLife after it was made: the code is already invalid at that moment, not just after
    // it.
    const auto late = start + PairingCodes::kLife;
    EXPECT_EQ(codes.Try(second, late), PairingCodes::Result::Wrong);
    codes.Current(late, made);
    EXPECT_TRUE(made);
}

}  // namespace
}  // namespace web
