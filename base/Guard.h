#pragma once
// The top-level error report: every event handler runs inside guarded(), which shows the text
// of any error that escapes it and ends that handler; the program runs on. A lost connection is
// said in Thai first, with what to do, then the client library's own words.
#include "base/Error.h"
#include "base/Messages.h"

#include <exception>
#include <utility>

// What a nurse is told when the database stopped answering in the middle of an action.
inline QString connectionLostText()
{
    return QStringLiteral("การเชื่อมต่อกับฐานข้อมูล HIS ขาดหาย สิ่งที่เพิ่งทำยังไม่ได้บันทึก "
                          "(รายการที่อยู่ในรายการแล้วยังอยู่ครบ) กรุณาลองอีกครั้ง ถ้ายังไม่ได้ "
                          "ให้ปิดแล้วเปิดโปรแกรมใหม่ หรือแจ้งผู้ดูแลระบบ (IT)\r");
}

template <typename Handler> void guarded(Messages& messages, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const ConnectionError& e) {
        messages.error(e.neverOpened() ? e.text() : connectionLostText() + e.text());
    } catch (const Error& e) {
        messages.error(e.text());
    } catch (const std::exception& e) {
        messages.error(QStringLiteral("เกิดข้อผิดพลาดในโปรแกรม กรุณาแจ้งผู้ดูแลระบบ\n") +
                       QString::fromUtf8(e.what()));
    } catch (...) {
        messages.error(QStringLiteral("เกิดข้อผิดพลาดในโปรแกรม กรุณาแจ้งผู้ดูแลระบบ\nUnknown error"));
    }
}
