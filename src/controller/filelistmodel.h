// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "controller/fileitem.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Norvane {

// The batch list: one row per FileItem, in the order added. The row's
// "item" role is the FileItem object; delegates bind to its own properties.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The list belongs to the controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { ItemRole = Qt::UserRole + 1, IdRole };

    explicit FileListModel(QObject *parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const std::vector<FileItemPtr> &items() const { return m_items; }
    Q_INVOKABLE Norvane::FileItem *at(int row) const;

    void append(const FileItemPtr &item);
    // Removes every entry with that id; returns how many were removed.
    int removeById(const QUuid &id);
    void clear();

signals:
    // Emitted after every change of the list, also one that changed nothing
    // (the controller's list assignment announces each time).
    void countChanged();
    void listChanged();

private:
    std::vector<FileItemPtr> m_items;
};

} // namespace Norvane
