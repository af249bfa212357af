/*
 * Constructors for the interpreter's exception family. Each one copies its class name and message
 * into the base. The runtime and condition-violation kinds also keep the borrowed unit pointer
 * they were given.
 */
#include "zeltoException.h"

zeltoException::zeltoException(const textString& className,
                               const textString& message)
    : m_className(className), m_message(message) {}

zeltoRuntimeException::zeltoRuntimeException(const textString& className,
                                             const textString& message,
                                             zeltoUnit* unit)
    : zeltoException(className, message), m_unit(unit) {}

// The caller's reason is wrapped into the fixed text, so a reason "x" gives the message
// "Transformation units nested too deeply (x)".
zeltoNestingLimitReached::zeltoNestingLimitReached(const textString& className,
                                                   const textString& reason,
                                                   zeltoUnit* unit)
    : zeltoRuntimeException(
          className,
          textString("Transformation units nested too deeply (") + reason + ")",
          unit) {}

// Both condition-violation kinds give the base empty texts; only the stored unit tells which unit
// failed.
zeltoInitialConditionViolated::zeltoInitialConditionViolated(zeltoUnit* unit)
    : zeltoException(textString(), textString()), m_unit(unit) {}

zeltoTerminalConditionViolated::zeltoTerminalConditionViolated(zeltoUnit* unit)
    : zeltoException(textString(), textString()), m_unit(unit) {}
