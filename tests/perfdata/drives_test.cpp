// Drives from mount tables: kinds, what is not a drive, duplicates, changes,
// and free space against df.
#include "drives.h"
#include "perf_fixture.h"
#include "test_support.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>

namespace sorvane {
namespace {

// Gives each fixture a folder of its own, drives0, drives1 and so on, so that mount tables and
// device entries of one test cannot show up in another. The atomic counter hands out each number
// once per process.
std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (test::ScratchDir() + QStringLiteral("/drives%1").arg(next++)).toStdString();
}

TEST(Drives, MountinfoLinesGiveDriveTypesOrAreSkipped)
{
    PerfFixture fixture(FixtureRoot());
    // Partitions and whole disks are both needed: the removable mark belongs to the disk in sysfs,
    // so 8:17 (sdb1) must get it from sdb, while 8:32 is the disk sdc itself.
    fixture.AddBlockDevice(8, 1, "sda", "sda1", false);
    fixture.AddBlockDevice(8, 17, "sdb", "sdb1", true);
    fixture.AddBlockDevice(8, 32, "sdc", "", true);
    fixture.AddBlockDevice(11, 0, "sr0", "", true);
    const std::string sys = fixture.Roots().sys;

    // The file system type and the source follow the lone dash, and the number of fields before it
    // varies: "shared:2 master:1" are two optional fields, other lines have none. A null
    // mountPoint marks a mount that is no drive. Type and place decide together: tmpfs is a RAM
    // disk at /mnt/ram but nothing at /tmp, and overlay counts at / but not below /var/lib/docker.
    // /runner stays a drive, so /run must match as a whole folder name, not as a prefix.
    const struct {
        const char* line;
        _drivetype type;
        const char* mountPoint;
    } cases[] = {
        {"36 35 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw", DRIVE_FIXED, "/"},
        {"37 36 8:17 / /media/usb rw,nosuid shared:2 master:1 - vfat /dev/sdb1 rw", DRIVE_REMOVABLE, "/media/usb"},
        {"38 36 8:32 / /media/whole rw - ext4 /dev/sdc rw", DRIVE_REMOVABLE, "/media/whole"},
        {"39 36 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro", DRIVE_CDROM, "/media/cdrom"},
        {"40 36 7:5 / /mnt/image ro - udf /dev/loop5 ro", DRIVE_CDROM, "/mnt/image"},
        {"41 36 0:45 / /mnt/nas rw - nfs4 nas:/export rw", DRIVE_REMOTE, "/mnt/nas"},
        {"42 36 0:46 / /mnt/win rw - cifs //server/share rw", DRIVE_REMOTE, "/mnt/win"},
        {"43 36 0:47 / /home/u/remote rw - fuse.sshfs u@host:/data rw", DRIVE_REMOTE, "/home/u/remote"},
        {"44 36 0:48 / /mnt/cloud rw - fuse.unknownfs remote:bucket rw", DRIVE_REMOTE, "/mnt/cloud"},
        {"45 36 0:49 / /mnt/ram rw - tmpfs tmpfs rw", DRIVE_RAMDISK, "/mnt/ram"},
        {"46 36 0:50 / /media/My\\040Disk rw - ramfs ramfs rw", DRIVE_RAMDISK, "/media/My Disk"},
        {"47 36 0:51 / /tank rw - zfs tank/data rw", DRIVE_FIXED, "/tank"},
        {"48 1 0:52 / / rw - overlay overlay rw", DRIVE_FIXED, "/"},
        {"49 36 0:53 / /run/user/1000 rw - tmpfs tmpfs rw", DRIVE_UNKNOWN, nullptr},
        {"50 36 0:54 / /dev/shm rw - tmpfs tmpfs rw", DRIVE_UNKNOWN, nullptr},
        {"51 36 0:55 / /tmp rw - tmpfs tmpfs rw", DRIVE_UNKNOWN, nullptr},
        {"52 36 0:56 / /runner rw - tmpfs tmpfs rw", DRIVE_RAMDISK, "/runner"},
        {"53 36 0:22 / /proc rw - proc proc rw", DRIVE_UNKNOWN, nullptr},
        {"54 36 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro", DRIVE_UNKNOWN, nullptr},
        {"55 36 0:57 / /mnt/auto rw - autofs systemd-1 rw", DRIVE_UNKNOWN, nullptr},
        {"56 36 0:58 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw", DRIVE_UNKNOWN, nullptr},
        {"57 36 0:59 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw", DRIVE_UNKNOWN, nullptr},
    };
    for (const auto& c : cases) {
        MountEntry entry;
        // Lines that give no drive must parse as well; leaving them out is the work of
        // ClassifyMount, which answers DRIVE_UNKNOWN.
        ASSERT_TRUE(ParseMountinfoLine(c.line, entry)) << c.line;
        EXPECT_EQ(ClassifyMount(entry, sys), c.type) << c.line;
        if (c.mountPoint) {
            EXPECT_EQ(entry.MountPoint, c.mountPoint) << c.line;
        }
    }
}

TEST(Drives, MalformedLinesDuplicatesAndBindMountsAreNotDrives)
{
    PerfFixture fixture(FixtureRoot());
    fixture.AddBlockDevice(8, 1, "sda", "sda1", false);
    const std::vector<Drive> drives = DrivesFromMountinfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                          "2 1 8:1 /home /home rw - ext4 /dev/sda1 rw\n"
                                                          "3 1 8:1 /srv/data /mnt/bind rw - ext4 /dev/sda1 rw\n"
                                                          "garbage\n"
                                                          "4 1 0:45 / /mnt/nas rw shared:7\n"
                                                          "5 1 zz / /mnt/x rw - ext4 /dev/sda1 rw\n"
                                                          "6 1 0:46 / /mnt/nas rw - nfs4 nas:/x rw",
                                                          fixture.Roots().sys);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].MountPoint, "/");
    EXPECT_EQ(drives[0].Type, DRIVE_FIXED);
    EXPECT_EQ(drives[0].Source, "/dev/sda1");
    EXPECT_EQ(drives[1].MountPoint, "/mnt/nas");
    EXPECT_EQ(drives[1].Type, DRIVE_REMOTE);
}

TEST(Drives, WatchReportsChangesOfTheDriveList)
{
    PerfFixture fixture(FixtureRoot());
    fixture.SetMountinfo("1 0 0:45 / /mnt/nas rw - nfs4 nas:/x rw\n");
    DriveWatch watch(DriveRoots{fixture.Roots().proc, fixture.Roots().sys});
    // Refresh tells whether the list differs from the one before. The first call goes from an
    // empty list to one drive, the second finds the same table.
    EXPECT_TRUE(watch.Refresh());
    EXPECT_FALSE(watch.Refresh());
    ASSERT_EQ(watch.Drives().size(), 1u);

    fixture.SetMountinfo("1 0 0:45 / /mnt/nas rw - nfs4 nas:/x rw\n2 0 0:46 / /mnt/ram rw - tmpfs tmpfs rw\n");
    EXPECT_TRUE(watch.Refresh());
    ASSERT_EQ(watch.Drives().size(), 2u);
    // The list follows the order of the table, so the new mount comes second.
    EXPECT_EQ(watch.Drives()[1].Type, DRIVE_RAMDISK);

    // A new mount that is no drive changes nothing.
    fixture.SetMountinfo("1 0 0:45 / /mnt/nas rw - nfs4 nas:/x rw\n2 0 0:46 / /mnt/ram rw - tmpfs tmpfs rw\n"
                         "3 0 0:22 / /proc rw - proc proc rw\n");
    // The comparison is made on the drives and not on the text of the table, which did change
    // here.
    EXPECT_FALSE(watch.Refresh());
    EXPECT_EQ(watch.Drives().size(), 2u);
}

TEST(DrivesOnThisMachine, RootIsADriveAndItsSpaceMatchesDf)
{
    DriveWatch watch;
    ASSERT_TRUE(watch.Refresh());
    EXPECT_FALSE(watch.Refresh());  // nothing mounted in between
    bool root = false;
    for (const Drive& d : watch.Drives())
        root = root || d.MountPoint == "/";
    EXPECT_TRUE(root);

    QProcess df;
    // The option -B1 makes df count in bytes, and the output option limits it to two columns. The
    // result is a heading and one row for the root, hence the two lines expected below. The
    // heading is only counted, so its language does not matter.
    df.start(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=size,avail"), QStringLiteral("/")});
    ASSERT_TRUE(df.waitForFinished(10000));
    const QStringList lines = QString::fromLocal8Bit(df.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    // The columns are padded with several spaces; simplified() reduces them to single ones so that
    // the split gives exactly two fields.
    const QStringList fields = lines[1].simplified().split(u' ');
    ASSERT_EQ(fields.size(), 2);

    const DriveSpace space = GetDriveSpace("/");
    ASSERT_TRUE(space.Ok);
    // The total size must match exactly, while free space may differ by 64 MiB. Free is compared
    // with the avail column, which leaves out blocks reserved for root.
    EXPECT_EQ(space.Total, fields[0].toDouble());
    EXPECT_NEAR(space.Free, fields[1].toDouble(), 64.0 * 1024 * 1024);  // others write meanwhile

    EXPECT_FALSE(GetDriveSpace("/no/such/folder").Ok);
}

} // namespace
} // namespace sorvane
