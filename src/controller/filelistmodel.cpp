// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "filelistmodel.h"

#include <QQmlEngine>

namespace Norvane {

FileListModel::FileListModel(QObject *parent) : QAbstractListModel(parent) {}

FileListModel::~FileListModel() = default;

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows, so a list keeps no children.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    // A foreign, out-of-range or parented index gives an invalid variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileItemPtr &item = m_items[size_t(index.row())];
    switch (role) {
    case ItemRole:
        // The raw pointer stays valid as long as m_items holds its shared_ptr.
        return QVariant::fromValue(item.get());
    case IdRole:
        return item->idString();
    case Qt::DisplayRole:
        return item->fileName();
    default:
        return {};
    }
}

QHash<int, QByteArray> FileListModel::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}, {IdRole, QByteArrayLiteral("itemId")},
            {Qt::DisplayRole, QByteArrayLiteral("display")}};
}

FileItem *FileListModel::at(int row) const
{
    // Any row outside 0..count()-1 gives null, so QML may pass any number.
    if (row < 0 || row >= count())
        return nullptr;
    return m_items[size_t(row)].get();
}

void FileListModel::append(const FileItemPtr &item)
{
    // The shared_ptr owns the item; QML must never collect it.
    QQmlEngine::setObjectOwnership(item.get(), QQmlEngine::CppOwnership);
    // The new row goes at the end, so its index is the old count.
    const int row = count();
    beginInsertRows({}, row, row);
    m_items.push_back(item);
    endInsertRows();
    emit countChanged();
    emit listChanged();
}

int FileListModel::removeById(const QUuid &id)
{
    int removed = 0;
    // Back to front, one contiguous block at a time, so rows stay valid.
    int row = count() - 1;
    while (row >= 0) {
        if (m_items[size_t(row)]->id() != id) {
            --row;
            continue;
        }
        int first = row;
        // Extends to the start of the matching run: matches at rows 2, 3 and 4 found at 4 give
        // first 2, removed as one block.
        while (first > 0 && m_items[size_t(first - 1)]->id() == id)
            --first;
        // Keep the items alive until the views have let go of the rows.
        std::vector<FileItemPtr> taken(m_items.begin() + first, m_items.begin() + row + 1);
        beginRemoveRows({}, first, row);
        m_items.erase(m_items.begin() + first, m_items.begin() + row + 1);
        endRemoveRows();
        removed += row - first + 1;
        // Rows below first are untouched by the erase, so the search goes on above the block.
        row = first - 1;
    }
    // Both signals fire even when nothing matched.
    emit countChanged();
    emit listChanged();
    return removed;
}

void FileListModel::clear()
{
    std::vector<FileItemPtr> taken;
    beginResetModel();
    // Swapping inside the reset empties the list while taken keeps the old items alive until the
    // views have let go.
    taken.swap(m_items);
    endResetModel();
    emit countChanged();
    emit listChanged();
}

} // namespace Norvane
