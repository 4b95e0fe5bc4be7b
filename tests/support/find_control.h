// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the window tests reach a control: by the objectName it carries, as
// automation finds it.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace teska::testing {

// The control of type T named name under parent; the test stops when there is none.
template <typename T>
T* Find(const QObject& parent, const QString& name) {
  T* found = parent.findChild<T*>(name);
  if (found == nullptr) qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
  return found;
}

}  // namespace teska::testing
