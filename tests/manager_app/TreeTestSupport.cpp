/*
 * Gives the tree tests a shared modeless host dialog and recording helpers. TreeHostDialog::Shared
 * creates the dialog once. Host then gives each test a fresh placeholder that DoDataExchange binds
 * to the test's tree, and Release destroys it and resets the recorded notifications. Input helpers
 * post real mouse and key messages and then Pump them through this thread's loop. Capture,
 * DrawImage and Picture::Save read what GDI drew into 32-bit DIB sections and write 24-bit
 * bitmaps.
 */
#include "TreeTestSupport.h"

#include "TempDir.h"
#include "TreeHostResource.h"
#include "manager_app/resource.h"
#include "platform/mfc/ImageList.h"
#include "platform/mfc/ResourceHandle.h"

#include <cstring>

namespace treetest {

void PrintTo(const HookCall& call, std::ostream* out)
{
    *out << "{item " << static_cast<const void*>(call.item) << (call.checked ? ", checked}" : ", unchecked}");
}

void RecordingTree::OnItemCheckChanged(HTREEITEM item)
{
    // Reads the check state when the hook runs, so each entry records the state the tree had at
    // that call.
    calls.push_back(HookCall{item, m_childTree.GetCheck(item) != 0});
}

TreeHostDialog& TreeHostDialog::Shared()
{
    static TreeHostDialog host;
    // Creation is tried only while no window exists. A failed Create is tried again on the next
    // call.
    if (host.m_hWnd == nullptr && host.Create(IDD_TREE_HOST)) {
        host.SetWindowPos(HWND_TOP, 20, 20, 760, 520, SWP_SHOWWINDOW);
        Pump();
    }
    return host;
}

TreeHostDialog::TreeHostDialog() : CDialog(IDD_TREE_HOST)
{
}

void TreeHostDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Before Host sets m_tree, nothing is bound to the placeholder.
    if (m_tree != nullptr)
        DDX_Control(pDX, IDC_TREE_PLACEHOLDER, *m_tree);
}

BOOL TreeHostDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    notifications.push_back(Notification{wParam, header->hwndFrom, header->idFrom, header->code});
    // Every notification is recorded first. Only the expanding codes of both character sets are
    // refused, by TRUE in *result. Everything else is left unhandled.
    if (forbidExpanding && (header->code == TVN_ITEMEXPANDINGW || header->code == TVN_ITEMEXPANDINGA)) {
        *result = TRUE;
        return TRUE;
    }
    return FALSE;
}

bool TreeHostDialog::Host(CColumnTreeCtrl& tree, int width, int height)
{
    // Clears the previous test's placeholder, notifications and forbidExpanding before the new
    // tree is bound.
    Release();
    HWND placeholder = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, width, height,
                                       m_hWnd, reinterpret_cast<HMENU>(IDC_TREE_PLACEHOLDER), GetModuleHandleW(nullptr),
                                       nullptr);
    if (placeholder == nullptr)
        return false;
    ::SendMessageW(placeholder, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()), FALSE);
    m_tree = &tree;
    if (!UpdateData(FALSE))
        return false;
    Repaint(m_hWnd);
    // Binding succeeded only if the tree created its inner tree window.
    return tree.m_childTree.m_hWnd != nullptr;
}

void TreeHostDialog::Release()
{
    if (HWND placeholder = ::GetDlgItem(m_hWnd, IDC_TREE_PLACEHOLDER))
        ::DestroyWindow(placeholder);
    m_tree = nullptr;
    // Pumping before clearing drops the notifications sent while the old tree is torn down.
    Pump();
    notifications.clear();
    forbidExpanding = false;
}

void HostedTreeTest::Host(int width, int height)
{
    ASSERT_TRUE(TreeHostDialog::Shared().Host(tree, width, height));
}

void HostedTreeTest::TearDown()
{
    TreeHostDialog::Shared().Release();
}

void Pump(DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Unsigned subtraction stays right across a GetTickCount wrap. With ms = 0, the loop makes
        // one pass and returns.
        if (GetTickCount() - start >= ms)
            return;
        Sleep(5);
    }
}

void Repaint(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
}

namespace {
LPARAM PointParam(POINT at)
{
    // A negative coordinate becomes its 16-bit two's-complement form, which GET_X_LPARAM and
    // GET_Y_LPARAM sign-extend back.
    return MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
}
} // namespace

void Click(HWND window, POINT at)
{
    // Posted rather than sent, so the control gets the messages through the message loop as it
    // would get real input.
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(at));
    PostMessageW(window, WM_LBUTTONUP, 0, PointParam(at));
    Pump();
}

void DoubleClick(HWND window, POINT at)
{
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(at));
    PostMessageW(window, WM_LBUTTONUP, 0, PointParam(at));
    // Same order as a real double-click: down, up, double-click, up.
    PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(at));
    PostMessageW(window, WM_LBUTTONUP, 0, PointParam(at));
    Pump();
}

void PressKey(HWND window, UINT virtualKey)
{
    UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    // The message loop's TranslateMessage turns the key-down into WM_CHAR, as
    // for a key typed on the keyboard.
    PostMessageW(window, WM_KEYDOWN, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16));
    // Repeat count 1 and the scan code in bits 16 and up. Bits 30 and 31 mark the key as
    // previously down and now released.
    PostMessageW(window, WM_KEYUP, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16) | (1u << 30) | (1u << 31));
    Pump();
}

void Drag(HWND window, POINT from, POINT to)
{
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(from));
    // Pumps after each step, so the control handles the button-down and capture before the moves
    // arrive.
    Pump();
    POINT half = {(from.x + to.x) / 2, (from.y + to.y) / 2};
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, PointParam(half));
    Pump();
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, PointParam(to));
    Pump();
    PostMessageW(window, WM_LBUTTONUP, 0, PointParam(to));
    Pump();
}

RECT LabelRect(CTreeCtrl& tree, HTREEITEM item)
{
    RECT rect;
    tree.GetItemRect(item, &rect, TRUE);
    return rect;
}

RECT LineRect(CTreeCtrl& tree, HTREEITEM item)
{
    RECT rect;
    tree.GetItemRect(item, &rect, FALSE);
    return rect;
}

POINT LabelPoint(CTreeCtrl& tree, HTREEITEM item)
{
    RECT label = LabelRect(tree, item);
    return POINT{label.left + 4, (label.top + label.bottom) / 2};
}

POINT PartPoint(CTreeCtrl& tree, HTREEITEM item, UINT flag)
{
    RECT line = LineRect(tree, item);
    RECT label = LabelRect(tree, item);
    int y = (line.top + line.bottom) / 2;
    int first = -1;
    int last = -1;
    // Scans the row's middle line from x = 0 to the label's right edge and keeps the first and
    // last x where the hit test names this item with `flag`. For example, hits from 20 to 32 give
    // x = 26.
    for (int x = 0; x < label.right; ++x) {
        UINT flags = 0;
        HTREEITEM hit = tree.HitTest(POINT{x, y}, &flags);
        if (hit == item && (flags & flag) != 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    if (first < 0)
        return POINT{-1, -1};
    return POINT{(first + last) / 2, y};
}

int TextWidth(HWND window, const std::wstring& text)
{
    HDC dc = GetDC(window);
    // Measures in the window's own font. The DC's previous object is restored before the DC is
    // released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

namespace {

// A 32-bit top-down picture selected into a memory DC, read back as a Picture.
class DibSurface {
public:
    DibSurface(HDC compatible, int width, int height) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(compatible);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height makes the bitmap top-down, so pixel i is at x = i % width, y = i /
        // width, as Picture::At expects.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dib = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_old = SelectObject(m_dc, m_dib);
    }
    ~DibSurface()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_dib);
        DeleteDC(m_dc);
    }
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    HDC Dc() const { return m_dc; }
    Picture Read() const
    {
        // Finishes batched GDI drawing before the bits are read directly.
        GdiFlush();
        Picture picture;
        picture.width = m_width;
        picture.height = m_height;
        const BYTE* bgra = static_cast<const BYTE*>(m_bits);
        picture.pixels.resize(static_cast<size_t>(m_width) * m_height);
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = RGB(bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]);
        return picture;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_dib = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

} // namespace

Picture Capture(HWND window, bool wholeWindow)
{
    // Repaints the whole top-level window first, so the picture shows the current state and not a
    // stale one.
    Repaint(GetAncestor(window, GA_ROOT));
    RECT rect;
    if (wholeWindow) {
        GetWindowRect(window, &rect);
        // Moves the window rectangle to the origin, so right and bottom are the width and height.
        OffsetRect(&rect, -rect.left, -rect.top);
    } else {
        GetClientRect(window, &rect);
    }
    if (rect.right <= 0 || rect.bottom <= 0)
        return Picture();

    HDC source = wholeWindow ? GetWindowDC(window) : GetDC(window);
    Picture picture;
    {
        DibSurface surface(source, rect.right, rect.bottom);
        BitBlt(surface.Dc(), 0, 0, rect.right, rect.bottom, source, 0, 0, SRCCOPY);
        picture = surface.Read();
    }
    ReleaseDC(window, source);
    return picture;
}

Picture DrawImage(HIMAGELIST images, int index, int width, int height, COLORREF background)
{
    HDC screen = GetDC(nullptr);
    DibSurface surface(screen, width, height);
    // The memory DC only needs the screen DC while it is being created.
    ReleaseDC(nullptr, screen);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, width, height};
    FillRect(surface.Dc(), &all, brush);
    DeleteObject(brush);
    // With ILD_TRANSPARENT, the image's masked pixels keep the background colour filled just
    // before.
    ImageList_Draw(images, index, surface.Dc(), 0, 0, ILD_TRANSPARENT);
    return surface.Read();
}

bool Picture::Save(const std::wstring& path) const
{
    // Rows are padded to a multiple of 4 bytes. For example, width 5 gives 15 bytes, rounded up to
    // 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<DWORD>(rowBytes * height);
    // The standard BMP file type marker.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
    bytes.append(reinterpret_cast<const char*>(&header), sizeof(header));
    std::string row(static_cast<size_t>(rowBytes), '\0');
    // A positive biHeight means bottom-up rows, so the last picture row is written first.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            COLORREF c = At(x, y);
            row[static_cast<size_t>(x) * 3] = static_cast<char>(GetBValue(c));
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(GetGValue(c));
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(GetRValue(c));
        }
        bytes += row;
    }
    return testsupport::WriteFileBytes(path, bytes);
}

std::wstring ArtifactFolder()
{
    std::wstring bin = testsupport::BinFolder();
    // BinFolder is <build>\bin\ ; the artifacts sit beside it.
    std::wstring build = bin.substr(0, bin.size() - 1);
    build = build.substr(0, build.find_last_of(L'\\') + 1);
    std::wstring folder = build + L"artifacts\\";
    testsupport::MakeFolders(folder);
    return folder;
}

namespace {
CImageList& PackageImages()
{
    static CImageList images;
    // Created once for the program. The icon is loaded at the system icon size and added to the 16
    // x 16 list, and its handle is freed once added.
    if (images.m_hImageList == nullptr) {
        images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 1);
        HICON icon = static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PACKAGE), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        images.Add(icon);
        DestroyIcon(icon);
    }
    return images;
}
} // namespace

void SetUpPackageColumns(CColumnTreeCtrl& tree)
{
    tree.m_childTree.ModifyStyle(0, kPackageTreeStyles);
    tree.m_childTree.SetImageList(PackageImages(), TVSIL_NORMAL);
    // Four columns with their widths in pixels (210, 80, 120, 230). The second column is centred.
    tree.InsertColumn(0, L"名称", HDF_LEFT, 210);
    tree.InsertColumn(1, L"版本号", HDF_CENTER, 80);
    tree.InsertColumn(2, L"状态", HDF_LEFT, 120);
    tree.InsertColumn(3, L"描述信息", HDF_LEFT, 230);
}

HTREEITEM AddRow(CColumnTreeCtrl& tree, HTREEITEM parent, const std::wstring& text)
{
    return tree.m_childTree.InsertItem(text.c_str(), parent, TVI_LAST);
}

} // namespace treetest
