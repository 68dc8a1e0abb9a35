// Documents and the PDF reader from the download server, served by nginx: each lands where the
// resolution of downloaded commands finds it, the manual then opens through the shell and the
// reader installs from there. POSIX only: nginx runs beside the test.
#ifndef _WIN32
#include <filesystem>
#include <fstream>

#include "Install/InstallItem.h"
#include "Network/Downloadfilethread.h"
#include "QueueRig.h"
#include "servers/Nginx.h"

namespace {

using queuetest::QueueRig;

// Item 4 is a document and item 7 the reader, each with a command path under the disc. The text
// after %% is not part of the path where the test expects the file.
const char* const kDisc = "[Item_4]\nTitle=Board Manual\nType=Document\nInstallCmd=Manual\\board.pdf%%\n"
                          "[Item_7]\nTitle=PDF Reader\nType=PDFReader\nInstallCmd=Reader\\setup.exe%%/q\n"
                          "SilentCmd=Reader\\setup.exe%%/q\n";

TEST(ServerDocuments, TheManualAndTheReaderComeFromTheMirror) {
    kortest::TempDir mirror;
    // The mirror's files carry distinct contents, checked after download. Their server names
    // differ from the local ones, since a file lands under its disc command path.
    std::filesystem::create_directories(mirror.Path() + "/files");
    std::ofstream(mirror.Path() + "/files/board.pdf", std::ios::binary) << "%PDF manual from the mirror";
    std::ofstream(mirror.Path() + "/files/reader.exe", std::ios::binary) << "MZ reader from the mirror";
    kortest::NginxServer nginx(mirror.Path());
    ASSERT_TRUE(nginx.Running());

    QueueRig rig(kDisc, "", queuetest::kWindows7);
    // A program opens PDF files on this machine.
    kor::RegWriteString(kor::Registry(), kor::Hive::ClassesRoot, ".pdf", "", "Viewer.Document");
    kor::Registry().CreateKey(kor::Hive::ClassesRoot, "Viewer.Document", kor::RegView::Default, false);
    rig.core->SetServerBase(nginx.Url(""));
    // Each server table entry maps an item to its path on the mirror, relative to the base set
    // just before.
    rig.SetTables({{queuetest::Entry(4, "Board Manual", "/files/board.pdf"),
                    queuetest::Entry(7, "PDF Reader", "/files/reader.exe")}});
    // Marks item 7 as the reader the queue uses for PDF documents.
    rig.queue->SetPdfReaderItem(7);

    {
        SCOPED_TRACE("the manual: the download pass's transfer, then the document's step");
        int32_t result = -1;
        // result starts at -1, so PumpUntil waits until the callback has run. ClearBusy releases
        // the core before the document step.
        rig.core->PostDownload(4, 0, [&](int32_t r) {
            result = r;
            rig.core->ClearBusy();
        });
        ASSERT_TRUE(rig.PumpUntil([&] { return result != -1; }));
        EXPECT_EQ(result, static_cast<int32_t>(kor::DownloadResult::Success));
        // The download lands under the work folder, then the item title, then the path from
        // InstallCmd.
        const std::string manual = queuetest::kWork + "\\Board Manual\\Manual\\board.pdf";
        std::string got;
        ASSERT_TRUE(kor::Files().ReadFile(manual, got));
        EXPECT_EQ(got, "%PDF manual from the mirror");
        rig.queue->SavedItemSource = kor::kSourceServer;
        rig.queue->RunQueuedItem(4, kor::kInstallPrerequisite, true);
        rig.Settle();
        // The shell opens the manual exactly once, and on failure the recorded host calls are
        // printed.
        EXPECT_EQ(rig.host.Count("open " + manual), 1) << ::testing::PrintToString(rig.host.calls);
    }
    {
        SCOPED_TRACE("the reader: a click with the server as the file source");
        rig.queue->ItemSource = kor::kSourceServer;
        rig.queue->Item1Click(7);
        const std::string reader = queuetest::kWork + "\\PDF Reader\\Reader\\setup.exe";
        // The click alone downloads and starts the reader, so the pump waits until setup.exe has
        // started once.
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.Starts().count(reader) == 1; }));
        rig.Settle();
        std::string got;
        ASSERT_TRUE(kor::Files().ReadFile(reader, got));
        EXPECT_EQ(got, "MZ reader from the mirror");
        // After settling, the reader is the only program started, and only once.
        EXPECT_EQ(rig.Starts(), (std::map<std::string, int>{{reader, 1}}));
    }
}

} // namespace
#endif
