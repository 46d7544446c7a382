// Value lists: copies, file and table information, ReadFITS over every HDU
// of a FITS file, and the binary-table reader it uses. Fixtures are written
// by astropy at test time; expected values come from astropy as well.
#include <sys/stat.h>
#include "test_dir.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveType.h"
#include "interp_fixture.h"
#include "readfitsbintable.h"
#include "txString.h"
#include "txStringList.h"

namespace {

// Writes the fixtures once for the whole suite: each FITS file and, for the
// data astropy reads from it, little-endian float64 files (*.f8) in FITS
// storage order and text files of strings, one per line.
const char *fixtureScript = R"PY(
import sys, os
import numpy as np
from astropy.io import fits
d = sys.argv[1]
def f8(name, data):
    np.ascontiguousarray(np.asarray(data, dtype='<f8')).tofile(os.path.join(d, name))

prim = (np.arange(15, dtype='f4').reshape(3, 5) - 4) / 3
e1 = (np.arange(12, dtype='i2').reshape(4, 3) * 5 - 20)
e2 = np.linspace(-1, 2, 7)
e3 = np.arange(24, dtype='u1').reshape(4, 3, 2)
fits.HDUList([fits.PrimaryHDU(prim), fits.ImageHDU(e1), fits.ImageHDU(e2),
              fits.ImageHDU(e3)]).writeto(os.path.join(d, 'four.fits'), overwrite=True)
with fits.open(os.path.join(d, 'four.fits')) as h:
    for i in range(4):
        f8('four_%d.f8' % i, h[i].data)

fits.PrimaryHDU(np.ones((2, 2), dtype='f8')).writeto(os.path.join(d, 'primary.fits'),
                                                     overwrite=True)

ids = np.arange(6, dtype='i4') * 7 - 3
names = np.array(['alpha', 'b', '', 'gamma ray', 'delta', 'twenty characters!!!'])
flux = np.arange(18, dtype='f4').reshape(6, 3) / 4
table = fits.BinTableHDU.from_columns([
    fits.Column(name='ID', format='1J', array=ids),
    fits.Column(name='NAME', format='20A', array=names),
    fits.Column(name='FLUX', format='3E', array=flux)])
table.name = 'EVENTS'
image = np.arange(20, dtype='f4').reshape(4, 5) * 0.5
fits.HDUList([fits.PrimaryHDU(np.zeros((3, 3), dtype='i2')), table,
              fits.ImageHDU(image)]).writeto(os.path.join(d, 'table.fits'), overwrite=True)
with fits.open(os.path.join(d, 'table.fits')) as h:
    f8('table_id.f8', h[1].data['ID'])
    f8('table_flux.f8', h[1].data['FLUX'])
    f8('table_image.f8', h[2].data)
    with open(os.path.join(d, 'table_names.txt'), 'w') as out:
        for s in h[1].data['NAME']:
            out.write(s + '\n')

# A table of one unreadable (64-bit integer) column, one of a single real
# column, an ASCII table and an image.
wide = fits.BinTableHDU.from_columns([fits.Column(name='BIG', format='1K',
                                                  array=np.arange(3, dtype='i8'))])
single = fits.BinTableHDU.from_columns([fits.Column(name='RATE', format='1D',
                                                    array=np.array([0.5, -1.25, 8.0]))])
ascii = fits.TableHDU.from_columns([fits.Column(name='X', format='E15.7',
                                                array=np.array([1.5, 2.5]))])
fits.HDUList([fits.PrimaryHDU(), wide, single, ascii,
              fits.ImageHDU(np.ones((2, 3), dtype='f4'))]).writeto(
                  os.path.join(d, 'mixed.fits'), overwrite=True)
with fits.open(os.path.join(d, 'mixed.fits')) as h:
    f8('mixed_rate.f8', h[2].data['RATE'])
    f8('mixed_x.f8', h[3].data['X'])
)PY";

// Stays empty until the directory has been created; TearDownTestSuite relies on that to know
// whether there is something to remove.
std::string fixtureDir;

// The bytes are taken over as they are, which presumes a little-endian host, as the script writes
// '<f8'. A file that cannot be opened gives an empty vector, and expectValues reports that as a
// failure.
std::vector<double> readDoubles(const std::string &name) {
    std::ifstream in(fixtureDir + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> values(bytes.size() / sizeof(double));
    if (!values.empty())
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char *>(values.data()));
    return values;
}

// An empty line is kept as an empty string, which matters because the third name in the table is
// empty.
std::vector<std::string> readLines(const std::string &name) {
    std::ifstream in(fixtureDir + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string path(const char *name) { return fixtureDir + "/" + name; }

// The array holds exactly the values astropy read.
void expectValues(const Fits *array, const std::string &expectedFile) {
    // A failing ASSERT leaves only this helper, not the test that called it, so the caller carries
    // on after the failure is recorded.
    ASSERT_NE(array, nullptr);
    const std::vector<double> expected = readDoubles(expectedFile);
    // Without this check a missing or empty expectation file would match an empty array.
    ASSERT_FALSE(expected.empty()) << expectedFile;
    ASSERT_EQ(array->elementCount, static_cast<txint64>(expected.size())) << expectedFile;
    // The comparison is exact, without a tolerance: integers and 32-bit floats of the fixtures
    // widen to 64 bits without rounding, so both sides must agree to the last bit.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(array->valueAt(static_cast<txint64>(i)), expected[i])
            << expectedFile << " #" << i;
}

// The fixture directory is made once and the tests only read from it, so they do not depend on
// their order. Whatever a test allocates through the readers it has to free itself or leave to a
// sweep of the temporaries.
class ValueList : public InterpState {
protected:
    static void SetUpTestSuite() {
        // The registries, as the interpreter has them once it runs.
        registerFunctions();
        registerProcedures();
        std::string patternText = zz::testPath("zz_valuelist_XXXXXX");
        // mkdtemp overwrites the trailing X characters in place, so it needs a writable buffer;
        // the pointer leads into patternText and is valid only while that string lives.
        char *pattern = &patternText[0];
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Set only after mkdtemp succeeded, so the clean-up never works on a name that was not
        // created here.
        fixtureDir = pattern;
        const std::string script = fixtureDir + "/make_fixtures.py";
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // and closes the script before Python is started on it.
        std::ofstream(script) << fixtureScript;
        const std::string command = ZZ_PYTHON3 " " + script + " " + fixtureDir;
        // A Python or astropy error ends the script with a nonzero status and is reported here,
        // together with the command.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() {
        // With an empty name no directory was created, and there is nothing to delete.
        if (fixtureDir.empty()) return;
        const std::string command = "rm -rf '" + fixtureDir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Builds a string value, so that an extension or column is looked up by name; davaveType(1)
    // builds a number and selects by position.
    static davaveType text(const std::string &s) { return davaveType(s.c_str()); }

    // The message of the exception the reader throws, or "" when it returns.
    static std::string thrownBy(const davaveType &ext, const davaveType &col,
                                const std::string &file) {
        // The reader takes the file first, while this helper takes it last, in the order of the
        // case table. A value that is returned is ignored; the empty result then differs from the
        // expected message and the case fails.
        try {
            readFitsTableValue(text(file), ext, col);
        } catch (davaveTypeException e) {
            return e.reason();
        }
        return "";
    }

    CapturedConsole console;
};

// Only the type is set. The caller has to fill the member that belongs to it, such as lvalue for
// typeCon or fvalue for typeFits, before the value is read.
davaveType *element(nodeEnum type) {
    davaveType *v = new davaveType();
    v->type = type;
    return v;
}

// The element of unknown type is left out of the copy, so three elements become two and the file
// name moves from index 2 to index 1.
TEST_F(ValueList, CopyDropsElementsThatCannotBeCopied) {
    davaveTypeList list;
    davaveType *number = element(typeCon);
    number->lvalue = 4;
    list.push_back(number);
    list.push_back(element(typeUnknown));
    davaveType *name = element(typeFitsFile);
    name->ffvalue = new txString("file.fits");
    list.push_back(name);

    davaveTypeList copy(list);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[0]->lvalue, 4);
    ASSERT_EQ(copy[1]->type, typeFitsFile);
    // The copy has its own string rather than a second pointer to the same one. That is why both
    // are deleted below, once each.
    EXPECT_NE(copy[1]->ffvalue, name->ffvalue);
    EXPECT_EQ(*copy[1]->ffvalue, "file.fits");
    delete copy[1]->ffvalue;
    delete name->ffvalue;
}

TEST_F(ValueList, FileAndTableInformation) {
    Fits tableArray;
    ASSERT_TRUE(tableArray.create(4, 2, Fits::I1));
    // This makes the array count as a table. The image below keeps the kind that create left,
    // which does not count as one.
    tableArray.extensionKind = Fits::ExtTable;
    tableArray.fileName = "cat.fits, ext #1";
    tableArray.columnName = "RA";
    Fits image;
    ASSERT_TRUE(image.create(2, 2, Fits::R4));
    image.fileName = "img.fits";
    txStringList strings;
    strings.setFileName("names.fits");
    strings.setColumnName("NAME");

    davaveTypeList empty;
    davaveTypeList mixed;
    davaveType *first = element(typeFits);
    first->fvalue = &tableArray;
    mixed.push_back(first);
    davaveType *second = element(typeFits);
    second->fvalue = &image;
    mixed.push_back(second);
    davaveTypeList tables;
    // The second list gets its own element object, so that no element is held by two lists at
    // once.
    tables.push_back(new davaveType(*first));

    // The payloads assigned to these values are locals declared further up, so they are still
    // alive when the values go out of scope.
    auto value = [](nodeEnum type) {
        davaveType v;
        v.type = type;
        return v;
    };
    davaveType number = davaveType(3);
    davaveType emptyList = value(typeTxArr);
    emptyList.txarrvalue = &empty;
    davaveType stringList = value(typeStrarr);
    stringList.arrvalue = &strings;
    davaveType table = value(typeFits);
    table.fvalue = &tableArray;
    davaveType imageValue = value(typeFits);
    imageValue.fvalue = &image;
    davaveType mixedList = value(typeTxArr);
    mixedList.txarrvalue = &mixed;
    davaveType tableList = value(typeTxArr);
    tableList.txarrvalue = &tables;

    struct Case {
        const char *what;
        davaveType *v;
        const char *fileName;
        const char *columnName; // null: no column name
        bool table;
    };
    // A list takes its file name from its first element but reports no column name, not even when
    // its only element has one. An empty list counts as a table, and a single image among the
    // elements is enough to make a list not count as one.
    const Case cases[] = {
        {"number", &number, "", nullptr, false},
        {"empty list", &emptyList, "", nullptr, true},
        {"string list", &stringList, "names.fits", "NAME", true},
        {"TABLE array", &table, "cat.fits, ext #1", "RA", true},
        {"image array", &imageValue, "img.fits", "", false},
        {"table and image", &mixedList, "cat.fits, ext #1", nullptr, false},
        {"tables only", &tableList, "cat.fits, ext #1", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The names are returned as character pointers, so the texts are compared and not the
        // addresses.
        EXPECT_STREQ(c.v->getFileName(), c.fileName);
        if (c.columnName) {
            EXPECT_STREQ(c.v->getColumnName(), c.columnName);
        } else {
            EXPECT_EQ(c.v->getColumnName(), nullptr);
        }
        EXPECT_EQ(c.v->showAsTable(), c.table);
    }
    // mixedList reaches this image through pointers, so changing its kind is enough. The answer is
    // worked out from the elements at each call and not stored with the list.
    image.extensionKind = Fits::ExtBinTable;
    EXPECT_TRUE(mixedList.showAsTable());
}

TEST_F(ValueList, ReadFitsReadsThePrimaryAndEveryImageExtension) {
    davaveTypeList list;
    ASSERT_TRUE(list.ReadFITS(path("four.fits")));
    ASSERT_EQ(list.size(), 4u);
    // The first number is the count of axes, followed by their lengths with the fastest axis
    // first, the reverse of numpy's order. The numpy shape (3, 5) thus becomes 2, 5, 3, and (4, 3,
    // 2) becomes 3, 2, 3, 4. Axes that are not used have length 1.
    const txint64 shapes[4][4] = {{2, 5, 3, 1}, {2, 3, 4, 1}, {1, 7, 1, 1}, {3, 2, 3, 4}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(list[i]->type, typeFits);
        for (int a = 0; a < 4; ++a) EXPECT_EQ(list[i]->fvalue->naxis[a], shapes[i][a]);
        expectValues(list[i]->fvalue, "four_" + std::to_string(i) + ".f8");
    }
    // The number in the name is that of the HDU in the file, with the primary as 0. Here it equals
    // the index in the list because nothing was left out.
    EXPECT_EQ(list[2]->fvalue->fileName, path("four.fits") + ", ext #2");
    EXPECT_FALSE(list.showAsTable());
    // The arrays are not pooled temporaries, so they are deleted one by one here; the list itself
    // is a local.
    for (davaveType *v : list) delete v->fvalue;

    davaveTypeList single;
    EXPECT_TRUE(single.ReadFITS(path("primary.fits")));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0]->fvalue->elementCount, 4);
    delete single[0]->fvalue;

    davaveTypeList missing;
    // A file that cannot be opened gives false, an empty list and a message at the console.
    // readFitsTableValue, by contrast, throws for it.
    EXPECT_FALSE(missing.ReadFITS(path("absent.fits")));
    EXPECT_TRUE(missing.empty());
    EXPECT_TRUE(console.texts().join("").contains("Could not open file for reading"));
}

TEST_F(ValueList, ReadFitsTurnsABinaryTableIntoAListOfColumns) {
    // Taken before reading, so that the end of the test can show that every array was freed again.
    const long fitsStart = Fits::liveFitsCount.load();
    // Allocated with new because freeTempList disposes of the whole list at the end.
    davaveTypeList *list = new davaveTypeList();
    ASSERT_TRUE(list->ReadFITS(path("table.fits")));
    // Nothing of the list is a pooled temporary: a sweep leaves it whole.
    collectTemporaries();
    EXPECT_EQ(tempPoolUsed(poolFits), 0);
    EXPECT_EQ(tempPoolUsed(poolLists), 0);
    EXPECT_EQ(tempPoolUsed(poolStringLists), 0);

    // One element for each HDU: the primary, the table as a nested list of its columns, and the
    // image.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0]->type, typeFits);
    ASSERT_EQ((*list)[1]->type, typeTxArr);
    ASSERT_EQ((*list)[2]->type, typeFits);
    expectValues((*list)[2]->fvalue, "table_image.f8");

    const davaveTypeList &columns = *(*list)[1]->txarrvalue;
    ASSERT_EQ(columns.size(), 3u);
    ASSERT_EQ(columns[0]->type, typeFits);
    ASSERT_EQ(columns[1]->type, typeStrarr);
    ASSERT_EQ(columns[2]->type, typeFits);
    expectValues(columns[0]->fvalue, "table_id.f8");
    expectValues(columns[2]->fvalue, "table_flux.f8");
    // For the format 3E the three values of a row lie along the first axis and the 6 rows along
    // the second.
    EXPECT_EQ(columns[2]->fvalue->naxis[1], 3);
    EXPECT_EQ(columns[2]->fvalue->naxis[2], 6);

    const std::vector<std::string> names = readLines("table_names.txt");
    const txStringList &strings = *columns[1]->arrvalue;
    ASSERT_EQ(strings.count(), static_cast<txint64>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(strings[i].size(), 20u); // the whole cell, padding kept
        // Going through c_str cuts the cell at its first zero byte, which removes the padding:
        // "alpha" is compared with 5 characters although the cell has 20. The last name fills all
        // 20 and has no padding.
        EXPECT_EQ(std::string(strings[i].c_str()), names[i]);
    }

    // Each column names the file, the extension and column 0, the table.
    const std::string origin = path("table.fits") + ", ext #1, col #0";
    EXPECT_EQ(columns[0]->fvalue->fileName, origin);
    EXPECT_EQ(columns[0]->fvalue->hduNumber, 1);
    EXPECT_EQ(columns[0]->fvalue->columnNumber, 0);
    EXPECT_EQ(columns[0]->fvalue->columnName, "ID");
    EXPECT_STREQ(strings.getFileName(), origin.c_str());
    EXPECT_STREQ(strings.getColumnName(), "NAME");
    // The nested list answers with the file name of its first column.
    EXPECT_STREQ((*list)[1]->getFileName(), origin.c_str());
    EXPECT_TRUE((*list)[1]->showAsTable());

    // Frees the outer list, the nested one and the arrays in both. The live count returns to its
    // starting value only if the nested columns are included.
    freeTempList(list);
    EXPECT_EQ(Fits::liveFitsCount.load(), fitsStart);
}

TEST_F(ValueList, ReadFitsOfOtherTableKinds) {
    davaveTypeList *list = new davaveTypeList();
    ASSERT_TRUE(list->ReadFITS(path("mixed.fits")));
    // Primary (empty), the unreadable table left out, the single column as
    // the column itself, the ASCII table's single column too, the image.
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0]->type, typeFits);
    ASSERT_EQ((*list)[1]->type, typeFits);
    expectValues((*list)[1]->fvalue, "mixed_rate.f8");
    // The table at extension 1 was left out, so the index in the list and the extension number
    // differ from here on: index 1 holds extension 2. A single column is named by its own number,
    // not by 0 for the whole table.
    EXPECT_EQ((*list)[1]->fvalue->fileName, path("mixed.fits") + ", ext #2, col #1");
    EXPECT_EQ((*list)[1]->fvalue->columnNumber, 1);

    // The ASCII table's one column, read by the ASCII rules.
    ASSERT_EQ((*list)[2]->type, typeFits);
    const Fits &ascii = *(*list)[2]->fvalue;
    EXPECT_EQ(ascii.extensionKind, Fits::ExtTable);
    EXPECT_EQ(ascii.bitpix, Fits::R8);
    expectValues(&ascii, "mixed_x.f8");
    EXPECT_EQ(ascii.fileName, path("mixed.fits") + ", ext #3, col #1");
    EXPECT_EQ(ascii.columnName, "X");
    EXPECT_TRUE((*list)[2]->showAsTable());

    // The image of 2 by 3 elements is still read after the three tables before it.
    EXPECT_EQ((*list)[3]->fvalue->elementCount, 6);
    freeTempList(list);
}

TEST_F(ValueList, ReadFitsBinTableColumnsAndMessages) {
    const std::string file = path("table.fits");

    // The file has EVENTS and FLUX in capitals, so both names are found regardless of case. The
    // result carries the numbers they stand for, extension 1 and column 3.
    davaveType byName = readFitsTableValue(text(file), text("events"), text("flux"));
    ASSERT_EQ(byName.type, typeFits);
    expectValues(byName.fvalue, "table_flux.f8");
    EXPECT_EQ(byName.fvalue->fileName, file + ", ext #1, col #3");
    EXPECT_EQ(byName.fvalue->hduNumber, 1);
    EXPECT_EQ(byName.fvalue->columnNumber, 3);
    // Unlike the arrays in a list from ReadFITS, a value returned directly belongs to the pool of
    // temporaries.
    EXPECT_EQ(tempPoolUsed(poolFits), 1);

    // Columns are counted from 1, so 2 is NAME, and a text column comes back as a string list from
    // its own pool.
    davaveType second = readFitsTableValue(text(file), davaveType(1), davaveType(2));
    ASSERT_EQ(second.type, typeStrarr);
    EXPECT_EQ(second.arrvalue->count(), 6);
    EXPECT_STREQ(second.arrvalue->getFileName(), (file + ", ext #1, col #2").c_str());
    EXPECT_EQ(tempPoolUsed(poolStringLists), 1);

    // Column 0 asks for the whole table and gives a list with one element per column.
    davaveType all = readFitsTableValue(text(file), davaveType(1), davaveType(0));
    ASSERT_EQ(all.type, typeTxArr);
    EXPECT_EQ(all.txarrvalue->size(), 3u);
    EXPECT_EQ(tempPoolUsed(poolLists), 1);
    // The temporaries go with the next sweep, the list with its columns.
    const long live = Fits::liveFitsCount.load();
    collectTemporaries();
    // The three arrays are the FLUX column read by name and the ID and FLUX columns in the list;
    // NAME is a string list and not counted. After the sweep the pointers in byName, second and
    // all must not be used any more.
    EXPECT_EQ(Fits::liveFitsCount.load(), live - 3);

    struct Case {
        davaveType ext, col;
        std::string file;
        std::string message;
    };
    const std::string image = "readfitsbintable: extension 2 of " + file +
                              " is an image, not a binary table";
    // Extension numbers must be at least 1, and a name that is not in the file is treated like an
    // invalid number. A number past the last HDU and a file that does not exist share one message,
    // as both fail only when the extension is read. Only a column number that is too high reports
    // how many columns there are.
    const Case cases[] = {
        {davaveType(0), davaveType(1), file, "readfitsbintable: Invalid extension"},
        {davaveType(-2), davaveType(1), file, "readfitsbintable: Invalid extension"},
        {text("NOPE"), davaveType(1), file, "readfitsbintable: Invalid extension"},
        {davaveType(5), davaveType(1), file, "readfitsbintable: Could not read extension"},
        {davaveType(1), davaveType(1), path("absent.fits"),
         "readfitsbintable: Could not read extension"},
        {davaveType(1), davaveType(4), file,
         "readfitsbintable: column 4 does not exist: extension 1 of " + file + " has 3 columns"},
        {davaveType(1), davaveType(-1), file, "readfitsbintable: Invalid column"},
        {davaveType(1), text("nothing"), file, "readfitsbintable: Invalid column"},
        // The IMAGE extension after the table, whole or by column.
        {davaveType(2), davaveType(0), file, image},
        {davaveType(2), davaveType(1), file, image},
    };
    // The expected message is also printed as the label, which identifies the failing case.
    for (const Case &c : cases) EXPECT_EQ(thrownBy(c.ext, c.col, c.file), c.message) << c.message;

    // A column the readers cannot hold gives an empty value.
    const davaveType wide =
        readFitsTableValue(text(path("mixed.fits")), davaveType(1), davaveType(0));
    EXPECT_EQ(wide.type, typeUnknown);
}

} // namespace
